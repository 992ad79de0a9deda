// The collection window of the main window: what the rows hold of the DATs loaded,
// kept up with the list while it is shown, and the fixdat written into the program
// folder.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "core/paths.h"
#include "dat/collection.h"
#include "export/game_list.h"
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

constexpr const char* kFixDatName = "fixdat.xml";
constexpr const char* kNoDats = "DATファイルが読み込まれていません。";
// A burst of changes (a drop, a clear) is followed by one new text this much later.
constexpr int kRefreshDelayMs = 200;

}  // namespace

QString MainWindow::CollectionText() const {
    if (dats_.Empty()) {
        // The DATs waiting in the folder, as the version window tells them, each under
        // the line that says when they load.
        QStringList waiting = WaitingDatLines();
        for (qsizetype i = 1; i < waiting.size(); ++i) {
            waiting[i].prepend(QStringLiteral("  "));
        }
        return waiting.isEmpty() ? QString::fromUtf8(kNoDats)
                                 : waiting.join(QStringLiteral("\r\n"));
    }
    const std::vector<DatHolding> holdings = HaveAndMissOfList(dats_, list_);
    QStringList lines;
    for (std::size_t d = 0; d < holdings.size(); ++d) {
        const LoadedDat& dat = dats_.Files()[d];
        const DatHolding& holding = holdings[d];
        if (d > 0) {
            lines.append(QString());
        }
        // Named as the version window names it: DATs of one name differ by their files.
        lines.append(DatHeading(dat, {}) +
                     QStringLiteral("  %1/%2").arg(holding.had).arg(holding.games));
        for (const std::size_t g : holding.missingGames) {
            const std::size_t first = dat.file.GameRoms(g).first;
            lines.append(QStringLiteral("  ") + FromStd(std::string(dat.file.Rom(first).game)));
        }
    }
    return lines.join(QStringLiteral("\r\n"));
}

CollectionWindow* MainWindow::EnsureCollectionWindow() {
    if (collection_ != nullptr) {
        return collection_;
    }
    collection_ = new CollectionWindow(this);
    connect(collection_, &CollectionWindow::FixDatRequested, this, &MainWindow::WriteFixDat);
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
        if (collection_ != nullptr && collection_->isVisible() && !Importing()) {
            collection_->SetText(CollectionText());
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
        collection->SetText(CollectionText());
        PlaceCollectionWindow();
        collection->show();
        collectionMark_ = true;
    }
    menus_.searchDats->setChecked(collectionMark_);
}

void MainWindow::WriteFixDat() {
    // Nothing to make a fixdat of: until a drop loads the DATs this would replace the
    // fixdat of an earlier session with an empty one.
    if (dats_.Empty()) {
        prompter_->Tell(collection_, QString::fromUtf8(kNoDats), BoxIcon::Information);
        TakeFocusBack();
        return;
    }
    if (makeFolder_) {
        EnsureFolder(folder_);
    }
    const std::string fixdat = FixDatText(dats_.Files(), HaveAndMissOfList(dats_, list_));
    const SaveOutcome outcome = SaveFileBytes(JoinPath(folder_, kFixDatName), fixdat);
    if (outcome.kind == SaveOutcome::Kind::Failed) {
        prompter_->Tell(collection_, SaveFailedText(*outcome.error), BoxIcon::Critical);
    } else {
        prompter_->Tell(collection_, SavedText(outcome.path), BoxIcon::None);
    }
    TakeFocusBack();
}

}  // namespace zider::ui
