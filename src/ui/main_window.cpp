#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPixmap>
#include <variant>

#include "app_text.h"
#include "core/paths.h"
#include "export/game_list.h"
#include "files/program_folder.h"
#include "files/read_ahead.h"
#include "files/whole_file.h"
#include "fonts.h"
#include "icons.h"
#include "list_views.h"
#include "messages.h"
#include "program_folder.h"
#include "progress_window.h"
#include "prompter.h"
#include "qt_paths.h"
#include "rom_table_model.h"
#include "save_dialog.h"
#include "search_window.h"
#include "text_window.h"
#include "twips.h"
#include "userlist/lines.h"
#include "version_window.h"
#include "window_frames.h"
#include "window_manager.h"

namespace zider::ui {

namespace {

// Where the window was designed to open: its client area, in twips.
constexpr int kDesignLeft = 765;
constexpr int kDesignTop = 5490;
constexpr int kDesignWidth = 8055;
constexpr int kDesignHeight = 5265;
constexpr int kTextWindowHeight = 300;

// Pictures are small; a larger file is taken for something else and not read.
constexpr std::uint64_t kPictureLimit = 64 * 1024 * 1024;

// The program folder by its bytes: Qt's own answer is decoded text, and a folder
// whose name is not valid UTF-8 comes back changed (or empty, which would put every
// file in the root folder).
std::string ProgramFolderBytes() {
    std::string folder = ExecutableFolder();
    if (folder.empty()) {
        folder = ToStdPath(QCoreApplication::applicationDirPath());
    }
    // Never the root folder by mistake: the working folder is the last resort.
    return folder.empty() ? std::string(".") : folder;
}

// The picture in the file, or a null one when it cannot be read or is no picture.
QPixmap PictureIn(const std::string& path) {
    QPixmap picture;
    const auto bytes = ReadWholeFile(path, kPictureLimit);
    if (const auto* data = std::get_if<std::string>(&bytes)) {
        picture.loadFromData(reinterpret_cast<const uchar*>(data->data()),
                             static_cast<uint>(data->size()));
    }
    return picture;
}

// A placement with a negative size is refused, the others still apply.
void Place(QWidget* w, int left, int top, int width, int height) {
    if (w == nullptr || width < 0 || height < 0) {
        return;
    }
    w->setGeometry(PxRect(left, top, width, height));
}

// Without a program folder the lists are empty, never read from the working folder.
ReadLists EmptyLists(const std::string&, bool userList, bool dats) {
    ReadLists lists;
    if (userList) {
        lists.userList.emplace();
    }
    if (dats) {
        lists.dats.emplace();
    }
    return lists;
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      folder_(options.programFolderMissing    ? std::string()
              : options.programFolder.empty() ? ProgramFolderBytes()
                                              : std::move(options.programFolder)),
      folderText_(FromStdPath(folder_)),
      makeFolder_(options.makeProgramFolder),
      folderMissing_(options.programFolderMissing),
      prompter_(options.prompter),
      endProgram_(std::move(options.endProgram)),
      openEditor_(std::move(options.openEditor)),
      chooseSaveFile_(std::move(options.chooseSaveFile)),
      chooseFolder_(std::move(options.chooseFolder)),
      confirmRebuild_(std::move(options.confirmRebuild)),
      rebuildStep_(std::move(options.rebuildStep)),
      editorOpener_(std::move(options.editorOpener)),
      eventTurnMs_(std::max(0, options.eventTurnMs)),
      readJobs_(options.readJobs < 0 ? DefaultReadJobs() : options.readJobs),
      hashes_(options.hashes),
      pathReader_(std::move(options.pathReader)),
      listReader_(std::move(options.listReader)),
      folderWalk_(std::move(options.folderWalk)) {
    if (folderMissing_) {
        listReader_ = EmptyLists;
    }
    if (prompter_ == nullptr) {
        ownPrompter_ = std::make_unique<MessageBoxPrompter>();
        prompter_ = ownPrompter_.get();
    }
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(kAppTitle));
    setFont(GothicFont(9.0));

    EnsureTextWindow()->hide();
    progress_ = new ProgressWindow(this);
    progress_->hide();

    BuildLists();
    BuildMenus();
    LoadPictures();
    PlaceOnScreen();
}

void MainWindow::BuildLists() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    QPalette black = client_->palette();
    black.setColor(QPalette::Window, Qt::black);
    client_->setPalette(black);
    client_->setAutoFillBackground(true);
    setCentralWidget(client_);

    // Created back to front, so each later list lies above the earlier ones.
    back_ = new PictureList(client_);
    back_->setObjectName(QStringLiteral("lstBack"));
    back_->setFocusPolicy(Qt::NoFocus);
    emu_ = new PictureList(client_);
    emu_->setObjectName(QStringLiteral("lstEmu"));
    emu_->setFrameShape(QFrame::NoFrame);
    emu_->addItem(new QListWidgetItem(SystemIcon("GB"), QString::fromUtf8(kEmuEntry)));
    rom_ = new RomListView(client_);
    rom_->setObjectName(QStringLiteral("lstRom"));
    model_ = new RomTableModel(list_, this);
    rom_->setModel(model_);
    rom_->ApplyColumnLayout();

    connect(rom_, &RomListView::HeaderClicked, this,
            [this](int column) { list_.SortByColumn(column); });
    connect(rom_, &RomListView::RowClicked, this, &MainWindow::ShowRow);
    connect(rom_, &RomListView::FilesDropped, this, [this](const std::vector<std::string>& paths) {
        // Outside the drop handler, so the drag source is answered at once.
        QMetaObject::invokeMethod(
            this, [this, paths] { ImportPaths(paths); }, Qt::QueuedConnection);
    });
}

void MainWindow::PlaceOnScreen() {
    client_->installEventFilter(this);
    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(Px(kDesignLeft), Px(kDesignTop), Px(kDesignWidth), Px(kDesignHeight) + menuHeight);
    KeepOnScreen(this);
    // The first layout runs before the window manager has framed the window, while
    // pos() is still the client area's; the side windows stand by the frame, so the
    // layout runs again once the frame is there.
    WhenFramed(this, [this] {
        KeepOnScreen(this);
        LayoutWindows();
    });
}

MainWindow::~MainWindow() {
    // The model unhooks itself from the list before the list goes.
    delete model_;
    model_ = nullptr;
}

void MainWindow::LoadPictures() {
    if (folderMissing_) {
        return;
    }
    // Each picture on its own: a missing or broken file leaves that list plain.
    const std::string back = JoinPath(folder_, "back.gif");
    rom_->SetPicture(PictureIn(back));
    emu_->SetPicture(PictureIn(back));
    back_->SetPicture(PictureIn(JoinPath(folder_, "back2.gif")));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        LayoutWindows();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::LayoutWindows() {
    const int w = Twips(client_->width());
    const int h = Twips(client_->height());
    const int left = Twips(x());
    const int top = Twips(y());
    Place(back_, 0, 0, w, h);
    Place(emu_, 120, 120, w - 255, 250);
    Place(rom_, 120, 480, w - 255, h - 600);
    if (text_ != nullptr) {
        text_->move(PxPoint(left, top - kTextWindowHeight));
        text_->resize(Px(w + 135), text_->height());
        KeepOnScreen(text_);
    }
    SearchWindow* search = EnsureSearchWindow();
    search->move(PxPoint(left + w + 120, top - kTextWindowHeight));
    search->SetFrameHeight(Px(h + 985));
    KeepOnScreen(search);
    PlaceCollectionWindow();
}

TextWindow* MainWindow::EnsureTextWindow() {
    if (text_ == nullptr) {
        text_ = new TextWindow(this);
        connect(text_, &TextWindow::Closed, this, [this] {
            text_ = nullptr;
            textMark_ = false;
            if (menus_.viewText != nullptr) {
                menus_.viewText->setChecked(false);
            }
        });
    }
    return text_;
}

SearchWindow* MainWindow::EnsureSearchWindow() {
    if (search_ == nullptr) {
        search_ = new SearchWindow(this);
        connect(search_, &SearchWindow::SearchRequested, this,
                [this] { search_->SetText(FromStd(SearchText())); });
        connect(search_, &SearchWindow::CloseRefused, this, [this] {
            searchMark_ = false;
            menus_.searchNot->setChecked(false);
        });
        connect(search_, &SearchWindow::FocusBackWanted, this, [this] {
            rom_->setFocus(Qt::OtherFocusReason);
            if (isVisible() && !isMinimized()) {
                activateWindow();
            }
        });
    }
    return search_;
}

void MainWindow::ShowRow(int position) {
    if (position < 1 || position > list_.Count()) {
        return;
    }
    EnsureTextWindow()->SetText(FromStd(ShowSelectedRow(list_, position)));
}

void MainWindow::PlaceTextWindow() {
    TextWindow* t = EnsureTextWindow();
    t->move(PxPoint(Twips(x()), Twips(y()) - kTextWindowHeight));
    t->resize(Px(Twips(client_->width()) + 135), t->height());
    KeepOnScreen(t);
}

void MainWindow::FileSave() {
    if (save_ == nullptr) {
        save_ = new SaveDialog([this](bool asCsv) { SaveChosen(asCsv); }, this);
    }
    QPointer<SaveDialog> dialog = save_;
    const int result = dialog->exec();
    TakeFocusBack();
    // OK keeps the dialog and its choice; Cancel (or Esc) discards it.
    if (result != QDialog::Accepted && dialog != nullptr) {
        if (save_ == dialog) {
            save_ = nullptr;
        }
        dialog->deleteLater();
    }
}

void MainWindow::SaveChosen(bool asCsv) {
    if (folderMissing_) {
        prompter_->Tell(save_, NoProgramFolderText(), BoxIcon::Critical);
        return;
    }
    const std::optional<std::string> unmade =
        makeFolder_ ? EnsureFolder(folder_) : std::optional<std::string>();
    SaveOutcome outcome = SaveGameList(list_, folder_, "GB", asCsv);
    // The list failed because its folder could not be made: the folder's reason is
    // the real one, not that the list's folder is missing.
    if (outcome.kind == SaveOutcome::Kind::Failed && unmade) {
        outcome.error->reason = *unmade;
    }
    switch (outcome.kind) {
        case SaveOutcome::Kind::Saved:
            prompter_->Tell(save_, SavedText(outcome.path), BoxIcon::None);
            break;
        case SaveOutcome::Kind::Failed:
            prompter_->Tell(save_, SaveFailedText(*outcome.error), BoxIcon::Critical);
            break;
        case SaveOutcome::Kind::Nothing:
            break;
    }
}

void MainWindow::FileExit() {
    if (Importing()) {
        // A close confirmed earlier in the same import still closes the window.
        if (state_ == State::Importing) {
            state_ = State::ExitAfterImport;
        }
        rebuildCancel_ = true;
        return;
    }
    EndProgram();
}

void MainWindow::EditClear() {
    if (list_.Count() == 0) {
        return;
    }
    if (prompter_->AskOkCancel(BoxParent(), QString::fromUtf8(kClearQuestion), BoxIcon::None)) {
        list_.Clear();
    }
}

void MainWindow::EditSelect() {
    list_.DeleteSelected();
}

void MainWindow::EditLoad() {
    users_.ArmUserListReload();
    dats_.ArmReload();
    menus_.editLoad->setText(FromStd(std::string(kReloadCaption)));
}

void MainWindow::ViewText() {
    if (textMark_) {
        if (text_ != nullptr) {
            text_->hide();
        }
        textMark_ = false;
    } else {
        PlaceTextWindow();
        text_->show();
        textMark_ = true;
        activateWindow();
    }
    menus_.viewText->setChecked(textMark_);
}

void MainWindow::ViewLine() {
    gridMark_ = !gridMark_;
    rom_->setShowGrid(gridMark_);
    menus_.viewLine->setChecked(gridMark_);
}

void MainWindow::SearchNot() {
    SearchWindow* search = EnsureSearchWindow();
    if (searchMark_) {
        search->hide();
        searchMark_ = false;
    } else {
        // Framed, the search window may have been moved onto the screen and has the
        // height its frame leaves; the collection window then stands by it, once the
        // search window's own framing is done.
        WhenFramed(search, [this] {
            QMetaObject::invokeMethod(
                this, [this] { PlaceCollectionWindow(); }, Qt::QueuedConnection);
        });
        search->show();
        searchMark_ = true;
    }
    menus_.searchNot->setChecked(searchMark_);
}

void MainWindow::HelpApp() {
    VersionWindow version(this);
    version.ShowFolder(ProgramFolderLines(folderText_, folderMissing_));
    if (const QStringList lines = DatLines(); !lines.isEmpty()) {
        version.ShowDats(lines);
    }
    version.exec();
    TakeFocusBack();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (state_ == State::Ending) {
        event->accept();
        return;
    }
    if (list_.Count() > 0 && !prompter_->AskOkCancel(BoxParent(), QString::fromUtf8(kCloseQuestion),
                                                     BoxIcon::Information)) {
        event->ignore();
        return;
    }
    if (Importing()) {
        // The import is still on the stack: end once it has returned.
        event->ignore();
        state_ = State::CloseAfterImport;
        rebuildCancel_ = true;
        return;
    }
    CloseSideWindows();
    event->accept();
    EndProgram();
}

void MainWindow::CloseSideWindows() {
    if (text_ != nullptr) {
        text_->hide();
    }
    if (search_ != nullptr) {
        search_->hide();
    }
    if (collection_ != nullptr) {
        collection_->hide();
    }
    if (save_ != nullptr) {
        save_->hide();
    }
    progress_->hide();
}

QWidget* MainWindow::BoxParent() {
    if (progress_->isVisible()) {
        return progress_;
    }
    return this;
}

void MainWindow::TakeFocusBack() {
    if (!isVisible() || isMinimized() || state_ == State::Ending) {
        return;
    }
    // During an import the progress window holds the focus and the list is hidden.
    if (progress_->isVisible()) {
        progress_->activateWindow();
        return;
    }
    activateWindow();
    rom_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::EndProgram() {
    state_ = State::Ending;
    // Every window goes at once, as a close takes them.
    CloseSideWindows();
    hide();
    SendWindowRequests();
    if (endProgram_) {
        endProgram_();
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace zider::ui
