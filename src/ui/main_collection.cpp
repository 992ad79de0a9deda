// The collection window of the main window: what the rows hold of the DATs loaded,
// kept up with the list while it is shown, a fixdat for each DAT written into the
// program folder and the report saved where the user chooses.
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <numeric>

#include "core/name_text.h"
#include "core/paths.h"
#include "dat/collection.h"
#include "dat/collection_report.h"
#include "export/game_list.h"
#include "files/archive.h"
#include "files/input_guard.h"
#include "files/read_path.h"
#include "files/rom_names.h"
#include "import/held_rows.h"
#include "list_views.h"
#include "main_window.h"
#include "messages.h"
#include "program_folder.h"
#include "prompter.h"
#include "qt_paths.h"
#include "rom_table_model.h"
#include "twips.h"
#include "window_manager.h"

namespace zider::ui {

namespace {

constexpr const char* kFixDatFolder = "fixdat";
constexpr const char* kNoDats = "DATファイルが読み込まれていません。";
constexpr const char* kTableHeader = "\t所持ゲーム\t所持ROM\t不良コピー\tDAT";
// With a DAT that has clones: its titles (a game and its clones as one) beside its
// games; a DAT without clones has no titles apart from its games.
constexpr const char* kTitlesTableHeader = "\t所持ゲーム\t所持タイトル\t所持ROM\t不良コピー\tDAT";
constexpr const char* kNoTitles = "-";
constexpr const char* kMissingHeading = "欠品: ";
constexpr const char* kBadCopyMark = "  （不良コピーあり）";
constexpr const char* kDuplicatesHeading = "重複: %1組";
constexpr const char* kNoDuplicates = "重複: なし";
constexpr const char* kReportTitle = "レポートを保存";
constexpr const char* kReportFilter = "CSVファイル (*.csv);;全てのファイル (*)";
constexpr const char* kReportName = "report.csv";
constexpr const char* kUnknownDatName = "unknown.xml";
// A burst of changes (a drop, a clear) is followed by one new text this much later.
constexpr int kRefreshDelayMs = 200;

// The rows of the list as the collection's report reads them, in the order they were
// read, as the lister lists them: the list shows the newest on top, or as sorted,
// and a group of duplicates starts with the row read first.
class ReportRows {
  public:
    explicit ReportRows(const RomList& list) {
        std::vector<int> positions(static_cast<std::size_t>(list.Count()));
        std::iota(positions.begin(), positions.end(), 1);
        std::sort(positions.begin(), positions.end(),
                  [&list](int a, int b) { return list.RowId(a) < list.RowId(b); });
        names_.reserve(positions.size());
        rows_.reserve(positions.size());
        for (const int position : positions) {
            // The name the row was read under, before gb.dat renamed it: what the
            // DATs' verdict looked at.
            names_.push_back(RowOriginOf(list.Text(position, Column::FilePath)).fileName);
        }
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const int position = positions[i];
            rows_.push_back({{static_cast<std::uint64_t>(list.FileSize(position)),
                              list.Crc32(position), list.Sha1(position), names_[i]},
                             list.Text(position, Column::FilePath)});
        }
    }

    std::span<const CollectionRow> Rows() const { return rows_; }

  private:
    std::vector<std::string> names_;
    std::vector<CollectionRow> rows_;
};

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A text as one cell of a line: a tab in it would start another.
QString Cell(QString text) {
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Nothing the window writes may take the place of a DAT it read, through a link
// or not: the loaded files, and for a packed DAT the pack it came from.
InputGuard GuardOfDats(const DatLibrary& dats) {
    InputGuard guard;
    for (const LoadedDat& dat : dats.Files()) {
        guard.AddRead(dat.path);
        for (std::size_t at = dat.path.find(kMemberSeparator); at != std::string::npos;
             at = dat.path.find(kMemberSeparator, at + 1)) {
            guard.AddRead(dat.path.substr(0, at));
        }
    }
    return guard;
}

}  // namespace

QStringList MainWindow::CollectionLines() const {
    if (dats_.Empty()) {
        // The DATs waiting in the folder, as the version window tells them, each under
        // the line that says when they load.
        QStringList waiting = WaitingDatLines();
        for (qsizetype i = 1; i < waiting.size(); ++i) {
            waiting[i].prepend(QStringLiteral("  "));
        }
        return waiting.isEmpty() ? QStringList{QString::fromUtf8(kNoDats)} : waiting;
    }
    const ReportRows rows(list_);
    const CollectionReport report = MakeCollectionReport(dats_, rows.Rows());
    const std::span<const LoadedDat> files = dats_.Files();
    const bool titles =
        std::ranges::any_of(files, [](const LoadedDat& dat) { return dat.file.HasClones(); });
    QStringList lines{QString::fromUtf8(titles ? kTitlesTableHeader : kTableHeader)};
    for (const DatReport& dat : report.dats) {
        QString line = QStringLiteral("\t%1/%2").arg(dat.gamesHad).arg(dat.games);
        if (titles) {
            line += files[dat.dat].file.HasClones()
                        ? QStringLiteral("\t%1/%2").arg(dat.titlesHad).arg(dat.titles)
                        : QStringLiteral("\t") + QString::fromUtf8(kNoTitles);
        }
        // Named as the version window names it: DATs of one name differ by their files.
        lines.append(
            line +
            QStringLiteral("\t%1/%2\t%3\t").arg(dat.romsHad).arg(dat.roms).arg(dat.badCopies) +
            Cell(DatHeading(files[dat.dat], {})));
    }
    const QString badCopy = QString::fromUtf8(kBadCopyMark);
    for (const DatReport& dat : report.dats) {
        if (dat.missing.empty()) {
            continue;
        }
        const DatFile& file = dats_.Files()[dat.dat].file;
        lines.append(QString());
        lines.append(QString::fromUtf8(kMissingHeading) +
                     Cell(DatHeading(dats_.Files()[dat.dat], {})) +
                     QStringLiteral("  %1件").arg(dat.missing.size()));
        for (const std::size_t m : dat.missing) {
            const GameReport& game = dat.counted[m];
            QString line = QStringLiteral("  ") +
                           Cell(FromView(file.Rom(file.GameRoms(game.game).first).game));
            if (game.state == GameState::BadCopy) {
                line += badCopy;
            }
            lines.append(line);
        }
    }
    lines.append(QString());
    lines.append(report.duplicates.empty()
                     ? QString::fromUtf8(kNoDuplicates)
                     : QString::fromUtf8(kDuplicatesHeading).arg(report.duplicates.size()));
    // The first row of a group, then its copies under it.
    for (const DuplicateGroup& group : report.duplicates) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            const std::string path(rows.Rows()[group[i]].filePath);
            lines.append(QString(i == 0 ? 2 : 4, QLatin1Char(' ')) + Cell(FromStdPath(path)));
        }
    }
    return lines;
}

void MainWindow::UpdateCollectionWindow() {
    if (collection_ != nullptr && collection_->isVisible()) {
        collection_->SetLines(CollectionLines());
    }
}

CollectionWindow* MainWindow::EnsureCollectionWindow() {
    if (collection_ != nullptr) {
        return collection_;
    }
    collection_ = new CollectionWindow(this);
    connect(collection_, &CollectionWindow::FixDatRequested, this, &MainWindow::WriteFixDats);
    connect(collection_, &CollectionWindow::ReportRequested, this,
            &MainWindow::SaveCollectionReport);
    connect(collection_, &CollectionWindow::UnknownDatRequested, this,
            &MainWindow::WriteUnknownDat);
    connect(collection_, &SearchWindow::CloseRefused, this, [this] {
        collectionMark_ = false;
        menus_.searchDats->setChecked(false);
    });
    connect(collection_, &SearchWindow::FocusBackWanted, this, [this] {
        rom_->setFocus(Qt::OtherFocusReason);
        if (isVisible() && !isMinimized()) {
            activateWindow();
        }
    });
    collectionTimer_ = new QTimer(this);
    collectionTimer_->setSingleShot(true);
    collectionTimer_->setInterval(kRefreshDelayMs);
    connect(collectionTimer_, &QTimer::timeout, this, [this] {
        // An import lets events run while it changes the list: its end asks again.
        if (!Importing()) {
            UpdateCollectionWindow();
        }
    });
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model_, signal, this, [this] { RefreshCollectionSoon(); });
    }
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { RefreshCollectionSoon(); });
    connect(collection_, &CollectionWindow::Framed, this, &MainWindow::PlaceCollectionWindow);
    PlaceCollectionWindow();
    return collection_;
}

void MainWindow::PlaceCollectionWindow() {
    if (collection_ == nullptr) {
        return;
    }
    // Beside the search window, on the side away from the main window, and never over
    // it: a window manager may leave the one mapped second over the other undrawn.
    SearchWindow* search = EnsureSearchWindow();
    collection_->SetFrameHeight(search->frameGeometry().height());
    const QRect beside = search->frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(beside.center());
    if (screen == nullptr) {
        screen = collection_->screen();
    }
    if (screen == nullptr) {
        return;
    }
    collection_->move(PlaceBeside(collection_->frameGeometry().size(), beside, frameGeometry(),
                                  screen->availableGeometry()));
}

void MainWindow::RefreshCollectionSoon() {
    if (collection_ != nullptr && collection_->isVisible() && !collectionTimer_->isActive()) {
        collectionTimer_->start();
    }
}

void MainWindow::SearchDats() {
    CollectionWindow* collection = EnsureCollectionWindow();
    if (collectionMark_) {
        collection->hide();
        collectionMark_ = false;
    } else {
        collection->SetLines(CollectionLines());
        PlaceCollectionWindow();
        collection->show();
        collectionMark_ = true;
    }
    menus_.searchDats->setChecked(collectionMark_);
}

bool MainWindow::FixDatsPossible() {
    // Nothing to write: until a drop loads the DATs this would replace the fixdats of
    // an earlier session with empty ones.
    if (dats_.Empty()) {
        prompter_->Tell(collection_, QString::fromUtf8(kNoDats), BoxIcon::Information);
        TakeFocusBack();
        return false;
    }
    if (folderMissing_) {
        prompter_->Tell(collection_, NoProgramFolderText(), BoxIcon::Critical);
        TakeFocusBack();
        return false;
    }
    return true;
}

void MainWindow::WriteFixDats() {
    if (!FixDatsPossible()) {
        return;
    }
    if (makeFolder_) {
        EnsureFolder(folder_);
    }
    const std::string folder = JoinPath(folder_, kFixDatFolder);
    const std::vector<DatFixDat> fixdats =
        PerDatFixDats(dats_.Files(), HaveAndMissOfList(dats_, list_), TodayText());
    if (fixdats.empty()) {
        prompter_->Tell(collection_, NothingMissingText(), BoxIcon::Information);
        TakeFocusBack();
        return;
    }
    if (const std::optional<std::string> reason = EnsureFolder(folder)) {
        prompter_->Tell(collection_, SaveFailedText(Error{Failure::Create, folder, *reason}),
                        BoxIcon::Critical);
        TakeFocusBack();
        return;
    }
    const InputGuard guard = GuardOfDats(dats_);
    FixDatsWritten written{FromStdPath(folder), {}, {}};
    for (const DatFixDat& fixdat : fixdats) {
        const std::string path = JoinPath(folder, fixdat.fileName);
        if (guard.InputAt(path)) {
            written.failed.append(OverDatLine(path));
            continue;
        }
        const SaveOutcome outcome = SaveFileBytes(path, fixdat.text);
        if (outcome.kind == SaveOutcome::Kind::Failed) {
            written.failed.append(UnreadableLine(*outcome.error));
        } else {
            written.names.append(FromStdPath(fixdat.fileName));
        }
    }
    prompter_->Tell(collection_, FixDatsWrittenText(written),
                    written.failed.isEmpty() ? BoxIcon::None : BoxIcon::Critical);
    TakeFocusBack();
}

void MainWindow::SaveCollectionReport() {
    if (dats_.Empty()) {
        prompter_->Tell(collection_, QString::fromUtf8(kNoDats), BoxIcon::Information);
        TakeFocusBack();
        return;
    }
    QString suggested = lastReport_;
    if (suggested.isEmpty()) {
        const QString folder = folderMissing_ ? QDir::homePath() : folderText_;
        suggested = QDir(folder).filePath(QString::fromLatin1(kReportName));
    }
    const QString chosen =
        chooseSaveFile_ ? chooseSaveFile_(collection_, suggested)
                        : QFileDialog::getSaveFileName(collection_, QString::fromUtf8(kReportTitle),
                                                       suggested, QString::fromUtf8(kReportFilter));
    if (chosen.isEmpty()) {
        TakeFocusBack();
        return;
    }
    lastReport_ = chosen;
    const std::string path = ToStdPath(chosen);
    if (GuardOfDats(dats_).InputAt(path)) {
        prompter_->Tell(collection_, OverDatLine(path), BoxIcon::Critical);
        TakeFocusBack();
        return;
    }
    const ReportRows rows(list_);
    const CollectionReport report = MakeCollectionReport(dats_, rows.Rows());
    const SaveOutcome outcome = SaveFileBytes(path, ReportCsv(report, dats_, rows.Rows()));
    if (outcome.kind == SaveOutcome::Kind::Failed) {
        prompter_->Tell(collection_, SaveFailedText(*outcome.error), BoxIcon::Critical);
    } else {
        prompter_->Tell(collection_, SavedText(outcome.path), BoxIcon::None);
    }
    TakeFocusBack();
}

void MainWindow::WriteUnknownDat() {
    if (folderMissing_) {
        prompter_->Tell(collection_, NoProgramFolderText(), BoxIcon::Critical);
        TakeFocusBack();
        return;
    }
    const ReportRows rows(list_);
    std::vector<DatQuery> queries;
    queries.reserve(rows.Rows().size());
    for (const CollectionRow& row : rows.Rows()) {
        queries.push_back(row.file);
    }
    const std::vector<std::size_t> unknown = UnknownRows(dats_, queries);
    if (unknown.empty()) {
        prompter_->Tell(collection_, NothingUnknownText(), BoxIcon::Information);
        TakeFocusBack();
        return;
    }
    if (makeFolder_) {
        EnsureFolder(folder_);
    }
    const std::string path = JoinPath(folder_, kUnknownDatName);
    if (GuardOfDats(dats_).InputAt(path)) {
        prompter_->Tell(collection_, OverDatLine(path), BoxIcon::Critical);
        TakeFocusBack();
        return;
    }
    const SaveOutcome outcome = SaveFileBytes(path, UnknownDatText(queries, unknown, TodayText()));
    if (outcome.kind == SaveOutcome::Kind::Failed) {
        prompter_->Tell(collection_, SaveFailedText(*outcome.error), BoxIcon::Critical);
    } else {
        prompter_->Tell(collection_, SavedText(outcome.path), BoxIcon::None);
    }
    TakeFocusBack();
}

}  // namespace zider::ui
