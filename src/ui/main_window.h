// frmMain: the ROM list, the menus of every command, the side windows placed
// against its edges, and the drop import.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "dat/dat_library.h"
#include "import/import.h"
#include "list/rom_list.h"
#include "save_dialog.h"
#include "search_window.h"
#include "text_window.h"
#include "userlist/user_list.h"

class QAction;
class QMenu;

namespace zider::ui {

class PictureList;
class ProgressWindow;
class Prompter;
class RomListView;
class RomTableModel;

struct MainWindowOptions {
    QString programFolder;             // empty: the folder of the executable
    Prompter* prompter = nullptr;      // null: real message boxes
    std::function<void()> endProgram;  // null: leave the event loop at once
    // Opens gb.dat in a text editor without waiting; false when nothing started.
    std::function<bool(const QString& userListPath)> openEditor;
    // During an import, pending events run at most once in this many milliseconds
    // (0: at every step). A turn of the event loop costs more than reading a small
    // ROM, and a user cannot tell 2 ms apart from one step.
    int eventTurnMs = 2;
    // Worker threads reading a drop ahead of its steps; below 0, one per hardware
    // thread (at most 16); 0 reads each file at its step.
    int readJobs = -1;
};

struct MenuActions {
    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* view = nullptr;
    QMenu* search = nullptr;
    QMenu* help = nullptr;
    QAction* fileSave = nullptr;    // mnuFileSave
    QAction* fileSet = nullptr;     // mnuFileSet, always disabled
    QAction* fileExit = nullptr;    // mnuFileExit
    QAction* editClear = nullptr;   // mnuEditClear
    QAction* editSelect = nullptr;  // mnuEditSelect
    QAction* editMake = nullptr;    // mnuEditMake
    QAction* editLoad = nullptr;    // mnuEditLoad
    QAction* viewText = nullptr;    // mnuViewText
    QAction* viewLine = nullptr;    // mnuViewLine
    QAction* viewFont = nullptr;    // mnuViewFont, always disabled
    QAction* searchNot = nullptr;   // mnuSearchNot
    QAction* helpApp = nullptr;     // mnuHelpApp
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
    const QString& ProgramFolder() const { return folder_; }

    RomListView* RomView() const { return rom_; }
    PictureList* EmuList() const { return emu_; }
    PictureList* BackList() const { return back_; }
    TextWindow* TextWin() const { return text_; }
    SearchWindow* SearchWin() const { return search_; }
    ProgressWindow* Progress() const { return progress_; }
    SaveDialog* SaveDlg() const { return save_; }

    // Runs the import of one drop now, as a drop on the list does from the event loop.
    void ImportPaths(const QStringList& paths);
    bool Importing() const;
    int FoundCount() const { return foundCount_; }
    // True once the program has been told to end.
    bool Ending() const { return state_ == State::Ending; }

    // The menu commands.
    void FileSave();
    void FileExit();
    void EditClear();
    void EditSelect();
    void EditMake();
    void EditLoad();
    void ViewText();
    void ViewLine();
    void SearchNot();
    void HelpApp();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Where the window stands between its start and the end of the program. Close and
    // Exit cannot end it while an import is on the stack; they are remembered here and
    // carried out once the import has returned.
    enum class State {
        Idle,
        Importing,
        ExitAfterImport,   // Exit came during the import
        CloseAfterImport,  // a close came during the import and was confirmed
        Ending,            // told to end: no import starts any more, a close goes through
    };

    void BuildMenus();
    void LoadPictures();
    void LayoutWindows();
    TextWindow* EnsureTextWindow();
    SearchWindow* EnsureSearchWindow();
    void PlaceTextWindow();
    void ShowRow(int position);
    void SaveChosen(bool asCsv);
    bool OpenEditor(const QString& userListPath);
    void ReportImport(const ImportOutcome& outcome);
    // The search window's text: the rows gb.dat does not name, then, while DATs are
    // loaded, how many rows they do not know.
    std::string SearchText() const;
    // One line for each DAT loaded: its file name and how many entries it holds.
    QStringList DatLines() const;
    void CloseSideWindows();
    void EndProgram();

    QString folder_;
    std::string folderStd_;
    std::unique_ptr<Prompter> ownPrompter_;
    Prompter* prompter_;
    std::function<void()> endProgram_;
    std::function<bool(const QString&)> openEditor_;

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
    ProgressWindow* progress_ = nullptr;
    QPointer<SaveDialog> save_;

    bool textMark_ = false;
    bool gridMark_ = false;
    bool searchMark_ = false;

    State state_ = State::Idle;
    int foundCount_ = 0;
    int eventTurnMs_ = 0;
    int readJobs_ = 0;
};

}  // namespace zider::ui
