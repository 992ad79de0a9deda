// frmMain: the ROM list, the menus of every command, the side windows placed
// against its edges, and the drop import.
#pragma once

#include <QByteArrayList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "collection_window.h"
#include "dat/dat_library.h"
#include "import/import.h"
#include "list/rom_list.h"
#include "rebuild/rebuild.h"
#include "save_dialog.h"
#include "search_window.h"
#include "text_window.h"
#include "userlist/user_list.h"

class QAction;
class QMenu;
class QTimer;

namespace zider::ui {

class PictureList;
class ProgressWindow;
class Prompter;
class RomListView;
class RomTableModel;

// The answer of the rebuild's box: not at all, or how the files are placed.
enum class RebuildChoice { Cancel, Copy, Link };

struct MainWindowOptions {
    // As the file system spells it (bytes; UTF-8 on Windows). Empty: the folder of
    // the executable.
    std::string programFolder;
    Prompter* prompter = nullptr;      // null: real message boxes
    std::function<void()> endProgram;  // null: leave the event loop at once
    // Opens gb.dat (its path as the file system spells it) in a text editor without
    // waiting; false when nothing started.
    std::function<bool(const std::string& userListPath)> openEditor;
    // Without openEditor, off Windows: the program, then its first arguments, that
    // opens gb.dat (as a file: URL, appended) in the user's editor; empty: xdg-open.
    // It is waited for without blocking, and a failure is told with what it said.
    QStringList editorOpener;
    // During an import, pending events run at most once in this many milliseconds
    // (0: at every step). A turn of the event loop costs more than reading a small
    // ROM, and a user cannot tell 2 ms apart from one step.
    int eventTurnMs = 2;
    // Worker threads reading a drop ahead of its steps; below 0, one per hardware
    // thread (at most 16); 0 reads each file at its step.
    int readJobs = -1;
    // CRC32 and SHA-1 of every file, in the same pass as the byte sum.
    bool hashes = true;
    // Asks where the list with every column goes, suggesting a path; an empty answer
    // saves nothing. Null: the desktop's save dialog (tests name a file themselves).
    std::function<QString(QWidget* parent, const QString& suggested)> chooseSaveFile;
    // Asks for the folder the rebuild places the files under, suggesting one; an empty
    // answer rebuilds nothing. Null: the desktop's folder chooser.
    std::function<QString(QWidget* parent, const QString& suggested)> chooseFolder;
    // Shows the rebuild's plan and asks whether to go on, by copies or by hard links.
    // Null: a box with OK, Cancel and a check box for the links.
    std::function<RebuildChoice(QWidget* parent, const QString& plan)> confirmRebuild;
    // Called by the rebuild between two writes of a file, on its threads (tests: a
    // rebuild long enough to be ended in its middle).
    std::function<void()> rebuildStep;
    // Reads a dropped path in place of the file system (tests: a read that hangs).
    PathReader pathReader;
    // Reads gb.dat and the DATs in place of the file system (tests: a share that hangs).
    ListReader listReader;
    // Walks a dropped folder in place of the file system (tests: a folder that hangs).
    FolderWalk folderWalk;
    // True for an installed copy's per-user folder, made before the first file is
    // written into it; a portable copy's folder is the executable's and exists.
    bool makeProgramFolder = false;
    // An installed copy that found no per-user folder: no file is read from or
    // written to any folder, and what would write says why (programFolder unused).
    bool programFolderMissing = false;
};

struct MenuActions {
    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* view = nullptr;
    QMenu* search = nullptr;
    QMenu* help = nullptr;
    QAction* fileSave = nullptr;     // mnuFileSave
    QAction* fileAllCsv = nullptr;   // mnuFileAllCsv
    QAction* fileRebuild = nullptr;  // mnuFileRebuild
    QAction* fileSet = nullptr;      // mnuFileSet, always disabled
    QAction* fileExit = nullptr;     // mnuFileExit
    QAction* editClear = nullptr;    // mnuEditClear
    QAction* editSelect = nullptr;   // mnuEditSelect
    QAction* editMake = nullptr;     // mnuEditMake
    QAction* editLoad = nullptr;     // mnuEditLoad
    QAction* viewText = nullptr;     // mnuViewText
    QAction* viewLine = nullptr;     // mnuViewLine
    QAction* viewFont = nullptr;     // mnuViewFont, always disabled
    QAction* searchNot = nullptr;    // mnuSearchNot
    QAction* searchDats = nullptr;   // mnuSearchDats
    QAction* helpApp = nullptr;      // mnuHelpApp
};

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    RomList& List() { return list_; }
    UserList& Users() { return users_; }
    const DatLibrary& Dats() const { return dats_; }
    RomTableModel* Model() const { return model_; }
    const MenuActions& Menus() const { return menus_; }
    // Every file of the program folder is opened by these bytes; the text is for
    // showing only, and may differ from them where the name is not valid text.
    const std::string& ProgramFolder() const { return folder_; }
    const QString& ProgramFolderText() const { return folderText_; }

    RomListView* RomView() const { return rom_; }
    PictureList* EmuList() const { return emu_; }
    PictureList* BackList() const { return back_; }
    TextWindow* TextWin() const { return text_; }
    SearchWindow* SearchWin() const { return search_; }
    // Null until the collection window is first shown.
    CollectionWindow* CollectionWin() const { return collection_; }
    ProgressWindow* Progress() const { return progress_; }
    SaveDialog* SaveDlg() const { return save_; }

    // Runs the import of one drop now, as a drop on the list does from the event loop.
    // The paths as the file system spells them.
    void ImportPaths(const std::vector<std::string>& paths);
    bool Importing() const;
    int FoundCount() const { return foundCount_; }
    // True once the program has been told to end.
    bool Ending() const { return state_ == State::Ending; }

    // The menu commands.
    void FileSave();
    void FileAllCsv();
    // The rows the DATs know placed under a chosen folder by their DAT names.
    void FileRebuild();
    void FileExit();
    void EditClear();
    void EditSelect();
    void EditMake();
    void EditLoad();
    void ViewText();
    void ViewLine();
    void SearchNot();
    void SearchDats();
    void HelpApp();

    // The collection window's text made again now, while it is shown: what the list's
    // changes bring about a moment later.
    void UpdateCollectionWindow();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Where the window stands between its start and the end of the program. Close and
    // Exit cannot end it while an import (or a rebuild, which runs as one) is on the
    // stack; they are remembered here and carried out once it has returned.
    enum class State {
        Idle,
        Importing,
        ExitAfterImport,   // Exit came during the import
        CloseAfterImport,  // a close came during the import and was confirmed
        Ending,            // told to end: no import starts any more, a close goes through
    };

    // The black client area and the lists on it, back to front.
    void BuildLists();
    void BuildMenus();
    // Lays the client area out from here on; the designed place, kept on the screen,
    // and laid out again once framed.
    void PlaceOnScreen();
    void LoadPictures();
    void LayoutWindows();
    TextWindow* EnsureTextWindow();
    SearchWindow* EnsureSearchWindow();
    void PlaceTextWindow();
    void ShowRow(int position);
    void SaveChosen(bool asCsv);
    bool OpenEditor(const std::string& userListPath);
    // The box of a failed 自作リスト編集: the path and the reason, with detail behind it.
    void TellEditorFailed(const std::string& userListPath, const QString& reason,
                          const QString& detail = {});
    void ReportImport(const ImportOutcome& outcome);
    // The search window's text: the rows gb.dat does not name, then, while DATs are
    // loaded, how many rows they do not know.
    std::string SearchText() const;
    // One line for each DAT loaded: its own name when it gives one, its file name and
    // how many entries it holds. Before the DATs are first loaded, the files of the
    // folder "dat" under a line saying they load at the first drop.
    QStringList DatLines() const;
    // A DAT by its own name when it gives one, with its file beside it ("name (file,
    // more)"), else by its file ("file (more)"); more may be empty.
    QString DatHeading(const LoadedDat& dat, const QString& more) const;
    // Before the DATs are first loaded, the line saying that they load at the first
    // drop and the files waiting in the folder "dat"; nothing once loaded or with none.
    QStringList WaitingDatLines() const;
    // The collection window's lines: a table line for each DAT (its games and roms
    // had of those counted, the games held only as a bad copy, its name and file),
    // then each DAT's missing games by name, then the groups of duplicate rows; made
    // again while the window is shown whenever rows come or go.
    QStringList CollectionLines() const;
    CollectionWindow* EnsureCollectionWindow();
    void PlaceCollectionWindow();
    void RefreshCollectionSoon();
    // Whether the fixdats can be written (DATs loaded, a program folder); told if not.
    bool FixDatsPossible();
    // A fixdat for each DAT that misses a game, into the folder "fixdat".
    void WriteFixDats();
    // The report as CSV, to a file the save dialog names.
    void SaveCollectionReport();
    // The dir2dat of the rows no DAT loaded knows, as unknown.xml into the program folder.
    void WriteUnknownDat();
    // The rebuild's plan as its box tells it, and the user's answer.
    RebuildChoice AskRebuild(const QString& plan);
    // Does the plan off the window's thread, the progress window following it, until
    // it ends or Close or Exit stops it.
    rebuild::Outcome RunRebuildPlan(const rebuild::Plan& plan, std::span<const rebuild::Row> rows);
    void CloseSideWindows();
    void EndProgram();
    // After an import or a rebuild: ends the program when Close or Exit came during it
    // (true), else the window is idle again.
    bool EndIfAsked();
    // The owner of a message box: the progress window while it is shown, which is
    // top-most, so that the window manager keeps the box above it.
    QWidget* BoxParent();
    // Back to the ROM list after a dialog: without a window manager nobody hands
    // the keyboard focus back when a dialog closes.
    void TakeFocusBack();

    std::string folder_;
    QString folderText_;
    bool makeFolder_ = false;
    bool folderMissing_ = false;
    std::unique_ptr<Prompter> ownPrompter_;
    Prompter* prompter_;
    std::function<void()> endProgram_;
    std::function<bool(const std::string&)> openEditor_;
    std::function<QString(QWidget*, const QString&)> chooseSaveFile_;
    std::function<QString(QWidget*, const QString&)> chooseFolder_;
    std::function<RebuildChoice(QWidget*, const QString&)> confirmRebuild_;
    std::function<void()> rebuildStep_;
    // Set by Close and Exit while a rebuild runs: it stops before its next file.
    std::atomic<bool> rebuildCancel_{false};
    // Where the list with every column and the collection's report were last saved,
    // offered again.
    QString lastSaveAll_;
    QString lastReport_;
    QString lastRebuild_;
    QStringList editorOpener_;

    RomList list_;
    UserList users_;
    DatLibrary dats_;
    RomTableModel* model_ = nullptr;
    MenuActions menus_;

    QWidget* client_ = nullptr;
    PictureList* back_ = nullptr;  // lstBack
    PictureList* emu_ = nullptr;   // lstEmu
    RomListView* rom_ = nullptr;   // lstRom
    QPointer<TextWindow> text_;
    QPointer<SearchWindow> search_;
    QPointer<CollectionWindow> collection_;
    // Coalesces the list's changes into one new text of the collection window.
    QTimer* collectionTimer_ = nullptr;
    ProgressWindow* progress_ = nullptr;
    QPointer<SaveDialog> save_;

    bool textMark_ = false;
    bool gridMark_ = false;
    bool searchMark_ = false;
    bool collectionMark_ = false;

    State state_ = State::Idle;
    int foundCount_ = 0;
    int eventTurnMs_ = 0;
    int readJobs_ = 0;
    bool hashes_ = true;
    PathReader pathReader_;
    ListReader listReader_;
    FolderWalk folderWalk_;
};

}  // namespace zider::ui
