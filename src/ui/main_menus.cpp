// The whole menu tree of the main window, in one place.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "main_window.h"
#include "qt_paths.h"
#include "userlist/user_list.h"

namespace zider::ui {

namespace {

// One menu entry as data, which the add lambda in BuildMenus turns into a QAction. The two texts
// are plain pointers, so they must stay valid until add has converted them; nothing keeps an Item
// after that.
struct Item {
    // Pointer to the MenuActions member that receives the finished action, so one routine can fill
    // a different field for each entry.
    QAction* MenuActions::*slot;
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    void (MainWindow::*command)();  // null: always disabled
    bool checkable;
};

}  // namespace

// Meant to run once per window: a second call would append another set of menus to the bar and
// point menus_ at the new actions. Entries appear in the order of the add calls.
void MainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    const auto menu = [bar](const char* caption) {
        return bar->addMenu(QString::fromUtf8(caption));
    };
    const auto add = [this](QMenu* m, const Item& item) {
        QAction* a = m->addAction(QString::fromUtf8(item.caption));
        a->setObjectName(QString::fromLatin1(item.name));
        if (!item.shortcut.isEmpty()) {
            // A window shortcut also works while one of the main window's tool
            // windows is active (the progress window holds the focus during an
            // import), but not from a modal dialog or a message box.
            a->setShortcut(item.shortcut);
        }
        // Qt flips the check mark of a checkable action before it emits triggered, so the command
        // of such an entry runs with the new state already set.
        a->setCheckable(item.checkable);
        if (item.command == nullptr) {
            a->setEnabled(false);
        } else {
            // The signal carries a checked flag, but the commands take no argument, so Qt drops
            // it; a command that needs the state has to read it from the action.
            connect(a, &QAction::triggered, this, item.command);
        }
        // Member access binds tighter than .*, so this reads as menus_.*(item.slot). Disabled
        // entries are stored too.
        menus_.*item.slot = a;
    };

    // Held in a local because the Item for editLoad keeps only the c_str() pointer, which must
    // live until add has copied the text.
    const std::string loadCaption(kLoadCaption);

    menus_.file = menu("ファイル(&F)");
    add(menus_.file, {&MenuActions::fileSave, "mnuFileSave", "ゲームリスト作成(&S)",
                      QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::FileSave, false});
    // The empty braces give an empty key sequence, so add sets no shortcut here.
    add(menus_.file, {&MenuActions::fileAllCsv,
                      "mnuFileAllCsv",
                      "全ての列をCSVで保存(&A)",
                      {},
                      &MainWindow::FileAllCsv,
                      false});
    add(menus_.file, {&MenuActions::fileRebuild,
                      "mnuFileRebuild",
                      "DATの名前で整理(&R)...",
                      {},
                      &MainWindow::FileRebuild,
                      false});
    menus_.file->addSeparator();
    // With a null command the entry is shown greyed out and connected to nothing.
    add(menus_.file, {&MenuActions::fileSet, "mnuFileSet", "設定(&O)", {}, nullptr, false});
    menus_.file->addSeparator();
    add(menus_.file, {&MenuActions::fileExit, "mnuFileExit", "終了(&E)",
                      QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::FileExit, false});

    menus_.edit = menu("編集(&E)");
    add(menus_.edit, {&MenuActions::editClear, "mnuEditClear", "リストを全て削除(&L)",
                      QKeySequence(Qt::Key_F1), &MainWindow::EditClear, false});
    add(menus_.edit, {&MenuActions::editSelect, "mnuEditSelect", "選択された場所を削除(&S)",
                      QKeySequence(Qt::Key_Delete), &MainWindow::EditSelect, false});
    menus_.edit->addSeparator();
    add(menus_.edit, {&MenuActions::editMake, "mnuEditMake", "自作リストをメモ帳で編集(&O)",
                      QKeySequence(Qt::Key_F3), &MainWindow::EditMake, false});
    add(menus_.edit, {&MenuActions::editLoad, "mnuEditLoad", loadCaption.c_str(),
                      QKeySequence(Qt::Key_F5), &MainWindow::EditLoad, false});

    menus_.view = menu("表示(&V)");
    add(menus_.view, {&MenuActions::viewText, "mnuViewText", "テキスト表示(&T)",
                      QKeySequence(Qt::Key_F7), &MainWindow::ViewText, true});
    add(menus_.view, {&MenuActions::viewLine, "mnuViewLine", "グリッド線(&G)",
                      QKeySequence(Qt::Key_F9), &MainWindow::ViewLine, true});
    menus_.view->addSeparator();
    add(menus_.view, {&MenuActions::viewFont, "mnuViewFont", "フォント(&F)", {}, nullptr, false});

    menus_.search = menu("検索(&S)");
    add(menus_.search, {&MenuActions::searchNot, "mnuSearchNot", "リストに無いものを検索",
                        QKeySequence(Qt::Key_F8), &MainWindow::SearchNot, true});
    add(menus_.search, {&MenuActions::searchDats, "mnuSearchDats", "DATの所持状況",
                        QKeySequence(Qt::Key_F6), &MainWindow::SearchDats, true});

    menus_.help = menu("ヘルプ(&H)");
    add(menus_.help,
        {&MenuActions::helpApp, "mnuHelpApp", "バージョン情報", {}, &MainWindow::HelpApp, false});
}

}  // namespace zider::ui
