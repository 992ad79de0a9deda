// The main window: its menu tree, every command and shortcut, the check marks, the
// closing question, the layout table and the side windows' own closing.
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app_text.h"
#include "list_views.h"
#include "main_fixture.h"
#include "progress_window.h"
#include "rom_table_model.h"
#include "save_dialog.h"
#include "search_window.h"
#include "text_window.h"
#include "twips.h"
#include "version_window.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

// Runs f on the modal window that the next command opens; whatever f leaves open is
// rejected, so no test is ever left waiting.
template <typename F>
void WhenModal(F f) {
    // The zero timeout fires in the next event loop to run, which is the one the modal window
    // spins while its command blocks. So this has to be called before the command; called after
    // it, nothing would answer the dialog.
    QTimer::singleShot(0, [f] {
        QWidget* modal = QApplication::activeModalWidget();
        // The window may not be active on the first look, so it is polled up to 50 times, 10 ms
        // apart, about half a second in all.
        for (int i = 0; modal == nullptr && i < 50; ++i) {
            QTest::qWait(10);
            modal = QApplication::activeModalWidget();
        }
        // QFAIL returns from this lambda alone: the failure is recorded and f is not run, but the
        // test function itself goes on from its command.
        if (modal == nullptr) {
            QFAIL("no modal window opened");
        }
        f(modal);
        // The active modal window is looked up again because f has usually closed the first one
        // and the old pointer may be dead. A failed check inside f returns from f alone, so this
        // rejection still runs. A window that is not a QDialog is left as it is.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            d->reject();
        }
    });
}

// Fills the list without any file on disk. Each row goes in at the top, so the list ends up in
// reverse order: {"a.gb", "b.gb"} gives b.gb at position 1 and a.gb at position 2.
void AddRows(MainWindow& w, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        // The cartridge title is the part before the first dot in capitals, so "sample.gb" becomes
        // "SAMPLE". A name without a dot is used whole, because substr accepts npos as its length.
        std::string cart = n.substr(0, n.find('.'));
        for (char& c : cart) {
            // The inner cast matters: toupper is undefined for a negative value, which a plain
            // char can hold.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        w.List().InsertTop(n, FakeRecord(cart, "/roms/" + n));
    }
}

// Positions count from 1, as List() counts them, while model rows count from 0; hence the minus
// one. The click goes to the viewport, since that is the widget in which an item view receives its
// mouse events.
void ClickRow(MainWindow& w, int position) {
    RomListView* v = w.RomView();
    const QRect r = v->visualRect(v->model()->index(position - 1, 1));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
}

// Reads the names from top to bottom through the list's own numbering, 1 to Count(), so a test can
// compare the whole order at once.
QStringList Names(MainWindow& w) {
    QStringList out;
    for (int i = 1; i <= w.List().Count(); ++i) {
        out.append(QString::fromStdString(w.List().Name(i)));
    }
    return out;
}

}  // namespace

// Each test makes its window through the fixture f and reads the results back from it: the message
// boxes asked for, the number of times the program was ended and the editor calls. The answers to
// questions are queued in the fixture before the command that asks them.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;

  private slots:
    // Qt Test calls this before each test function and again before each data row, so boxes,
    // answers and counters from one test do not reach the next.
    void init() { f = std::make_unique<MainFixture>(); }
    // Runs after a failed test as well, so the fixture is gone before the next init() builds
    // another.
    void cleanup() { f.reset(); }

    void startsUpAsDesigned() {
        MainWindow& w = f->Make();
        QCOMPARE(w.windowTitle(), QStringLiteral("Karvel II Zider 5"));
        // The designed size is that of the client area; the menu bar's height comes on top of it.
        QCOMPARE(w.centralWidget()->size(), QSize(537, 351));
        QCOMPARE(w.geometry().topLeft(), QPoint(51, 366));
        QVERIFY(w.font().families().contains(QStringLiteral("ＭＳ ゴシック")));
        QVERIFY(w.TextWin() != nullptr);
        // Both side windows exist from the start and are merely hidden, so their placement and
        // text can be checked before anyone opens them.
        QVERIFY(!w.TextWin()->isVisible());
        QVERIFY(w.SearchWin() != nullptr);
        QVERIFY(!w.SearchWin()->isVisible());
        QVERIFY(!w.Progress()->isVisible());
        QVERIFY(!w.Users().ListLoaded());
        QCOMPARE(w.EmuList()->count(), 1);
        QCOMPARE(w.EmuList()->item(0)->text(), QStringLiteral("GameBoy"));
        QVERIFY(!w.EmuList()->item(0)->icon().isNull());
        QCOMPARE(w.BackList()->count(), 0);
        // No pictures in the folder: plain lists and no message.
        QVERIFY(w.RomView()->Picture().isNull());
        QVERIFY(w.BackList()->Picture().isNull());
        QVERIFY(f->prompter.boxes.empty());
        QCOMPARE(w.RomView()->model()->columnCount(), 21);
    }

    void picturesComeFromTheProgramFolder() {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        // Qt may have no GIF writer. The first save then returns false and PNG data is stored
        // under the .gif name, so the picture has to be recognised by its content and not by its
        // suffix.
        QVERIFY(img.save(f->Path("back.gif")) || img.save(f->Path("back.gif"), "PNG"));
        // A file that is present but cannot be decoded counts the same as a missing one: BackList
        // stays plain and no message appears, while the good back.gif still reaches the other two
        // lists.
        QVERIFY(WriteFile(f->Path("back2.gif"), "not a picture"));
        MainWindow& w = f->Make();
        QVERIFY(!w.RomView()->Picture().isNull());
        QVERIFY(!w.EmuList()->Picture().isNull());
        QVERIFY(w.BackList()->Picture().isNull());
        QVERIFY(f->prompter.boxes.empty());
    }

    void menuTreeHasEveryCaptionShortcutAndMark() {
        MainWindow& w = f->Make();
        QStringList titles;
        for (QAction* a : w.menuBar()->actions()) {
            titles.append(a->text());
        }
        QCOMPARE(titles,
                 (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "検索(&S)", "ヘルプ(&H)"}));
        // One menu with its expected entries in order. The flags part is "disabled", "check" or
        // empty, and an ordinary command without a shortcut therefore ends in two bars.
        struct Row {
            QMenu* menu;
            QStringList items;  // "-" for a separator; "text|shortcut|flags"
        };
        const MenuActions& m = w.Menus();
        const Row rows[] = {
            {m.file,
             {"ゲームリスト作成(&S)|Ctrl+S|", "全ての列をCSVで保存(&A)||",
              "DATの名前で整理(&R)...||", "-", "設定(&O)||disabled", "-", "終了(&E)|Ctrl+Q|"}},
            {m.edit,
             {"リストを全て削除(&L)|F1|", "選択された場所を削除(&S)|Del|", "-",
              "自作リストをメモ帳で編集(&O)|F3|", "自作リストを読み込む(&L)|F5|"}},
            {m.view,
             {"テキスト表示(&T)|F7|check", "グリッド線(&G)|F9|check", "-",
              "フォント(&F)||disabled"}},
            {m.search, {"リストに無いものを検索|F8|check", "DATの所持状況|F6|check"}},
            {m.help, {"バージョン情報||"}},
        };
        for (const Row& r : rows) {
            QStringList got;
            for (QAction* a : r.menu->actions()) {
                if (a->isSeparator()) {
                    got.append(QStringLiteral("-"));
                    continue;
                }
                // Disabled is tested first, so an entry that was both disabled and checkable would
                // be written as "disabled". Separators were dealt with above and carry neither
                // text nor flags.
                QString flags = !a->isEnabled()    ? QStringLiteral("disabled")
                                : a->isCheckable() ? QStringLiteral("check")
                                                   : QString();
                if (a->isCheckable()) {
                    QVERIFY(!a->isChecked());
                }
                // toString() gives the portable form of the shortcut, such as "Ctrl+S" or "Del",
                // which does not change with the language of the machine.
                got.append(a->text() + "|" + a->shortcut().toString() + "|" + flags);
            }
            // Comparing the whole list catches an extra, missing or moved entry too, not just a
            // wrong caption.
            QCOMPARE(got, r.items);
        }
    }

    void closingWithRowsAsksAndCancelKeepsEverything() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb", "b.gb"});
        // Queued answers are used up in order, one per question; false stands for Cancel.
        f->prompter.answers = {false};
        // close() returns false when the window refuses its close event, which is how a cancelled
        // question shows here.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(w.List().Count(), 2);
        QCOMPARE(f->ended, 0);
        // The expected value is spelled as std::size_t to match size(), because QCOMPARE is strict
        // about comparing two values of the same type. The casts to QWidget* in other checks serve
        // the same end.
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        const Box& b = f->prompter.boxes[0];
        QVERIFY(b.question);
        QCOMPARE(b.icon, BoxIcon::Information);
        QCOMPARE(b.text, QStringLiteral("リストにデータが残っています。それでも終了しますか?"));
        QCOMPARE(b.parent, static_cast<QWidget*>(&w));
    }

    void closingWithRowsAndOkEnds() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb"});
        // Both side windows are opened first, so that the checks below show the close taking them
        // away and are not true from the start.
        w.ViewText();
        w.SearchNot();
        f->prompter.answers = {true};
        QVERIFY(w.close());
        QCOMPARE(f->ended, 1);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.TextWin()->isVisible());
        QVERIFY(!w.SearchWin()->isVisible());
    }

    void closingAnEmptyListAsksNothing() {
        MainWindow& w = f->Make();
        QVERIFY(w.close());
        QCOMPARE(f->ended, 1);
        QVERIFY(f->prompter.boxes.empty());
    }

    // Unlike closing the window, the Exit command asks nothing, even with rows in the list. The
    // fixture counts the ending and the test carries on, so a second trigger brings the count to
    // 2.
    void exitEndsAtOnceWithRows() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb"});
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(f->ended, 1);
        QVERIFY(f->prompter.boxes.empty());
        w.Menus().fileExit->trigger();
        QCOMPARE(f->ended, 2);
    }

    void clearAsksOnlyWithRows() {
        MainWindow& w = f->Make();
        QTest::keyClick(&w, Qt::Key_F1);
        QVERIFY(f->prompter.boxes.empty());

        AddRows(w, {"a.gb", "b.gb"});
        w.TextWin()->SetText("kept");
        // The first F1 is refused and leaves both rows; the second is accepted and empties the
        // list. That makes two boxes, since the F1 on the empty list above asked nothing.
        f->prompter.answers = {false, true};
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(w.List().Count(), 2);
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(w.List().Count(), 0);
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QCOMPARE(f->prompter.boxes[0].text, QStringLiteral("全て削除してもよろしいですか？"));
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::None);
        // Clearing the rows leaves the line in the text window untouched.
        QCOMPARE(w.TextWin()->Text(), QStringLiteral("kept"));
    }

    void rowClickWritesTheLineAndDeleteUsesThePosition() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb", "b.gb", "c.gb"});  // c on top
        // The rows stand as c, b, a, so position 2 is b.gb. Its line is written into the text
        // window even while that window is hidden.
        ClickRow(w, 2);
        QCOMPARE(w.List().SelectedIndex(), 2);
        QCOMPARE(w.TextWin()->Text(), QStringLiteral("b.gb,B,01234,"));
        QVERIFY(!w.TextWin()->isVisible());

        // Keyboard selection counts as a row click too.
        QTest::keyClick(w.RomView(), Qt::Key_Up);
        QCOMPARE(w.List().SelectedIndex(), 1);
        QCOMPARE(w.TextWin()->Text(), QStringLiteral("c.gb,C,01234,"));

        ClickRow(w, 2);
        // Deletion goes by position. With c, b, a and position 2 selected, the first press removes
        // b; a moves up to position 2 and goes next. Then c alone is left and the third press
        // still removes it, so the position has to come down to the last row. A press on the empty
        // list does nothing.
        QTest::keyClick(&w, Qt::Key_Delete);
        QCOMPARE(Names(w), (QStringList{"c.gb", "a.gb"}));
        QTest::keyClick(&w, Qt::Key_Delete);
        QCOMPARE(Names(w), (QStringList{"c.gb"}));
        QTest::keyClick(&w, Qt::Key_Delete);
        QCOMPARE(w.List().Count(), 0);
        QTest::keyClick(&w, Qt::Key_Delete);
        QCOMPARE(w.List().Count(), 0);
    }

    void shortcutsReachTheProgressWindowButNotTheSideWindows() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb", "b.gb"});
        ClickRow(w, 1);
        QTest::keyClick(&w, Qt::Key_F8);
        SearchWindow* s = w.SearchWin();
        s->activateWindow();
        // Qt decides whether a shortcut applies by looking at the active window, so the keys are
        // sent after the search window has really become active.
        QVERIFY(QTest::qWaitForWindowActive(s));
        QTest::keyClick(s->TextBox(), Qt::Key_Delete);  // selecting text there deletes no row
        QTest::keyClick(s->SearchButton(), Qt::Key_Delete);
        QCOMPARE(w.List().Count(), 2);
        QTest::keyClick(s->TextBox(), Qt::Key_F1);  // the other commands still work there
        // One box shows that F1 reached the command. No answer was queued, and the rows survive
        // the question: the Delete below finds two and leaves one.
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});

        // During an import the progress window holds the focus; the commands work.
        w.Progress()->show();
        w.Progress()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.Progress()));
        QTest::keyClick(w.Progress(), Qt::Key_Delete);
        QCOMPARE(w.List().Count(), 1);
    }

    void deleteBeforeAnyClickRemovesNothing() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb"});
        // Called directly, with rows present but no position selected yet: there is nothing to
        // delete, and the top row must not be taken by default.
        w.EditSelect();
        QCOMPARE(w.List().Count(), 1);
    }

    void headerClickSortsOnceByThatColumn() {
        MainWindow& w = f->Make();
        AddRows(w, {"b.gb", "c.gb", "a.gb"});
        QHeaderView* header = w.RomView()->horizontalHeader();
        const auto click = [&](int section) {
            // Five pixels into the section puts the press on the heading itself and not on the
            // border, where it could start a column resize.
            const int x = header->sectionViewportPosition(section) + 5;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        };
        // The first click sorts upwards and a second on the same column downwards. A click handled
        // twice would sort and turn round at once, giving c, b, a here, so the order also proves
        // that it is handled once.
        click(2);
        QCOMPARE(Names(w), (QStringList{"a.gb", "b.gb", "c.gb"}));
        QCOMPARE(w.List().SortOrder(), 0);
        click(2);
        QCOMPARE(Names(w), (QStringList{"c.gb", "b.gb", "a.gb"}));
        QCOMPARE(w.List().SortOrder(), 1);
        click(0);
        QCOMPARE(Names(w), (QStringList{"a.gb", "b.gb", "c.gb"}));
    }

    void editorOpensGbDatAndReportsAFailure() {
        MainWindow& w = f->Make();
        QTest::keyClick(&w, Qt::Key_F3);
        QVERIFY(f->editorCalls == std::vector<std::string>{ToStdPath(f->Path("gb.dat"))});
        QVERIFY(QFile::exists(f->Path("gb.dat")));
        QVERIFY(f->prompter.boxes.empty());

        // The fixture's editor now reports that it could not start; the command must then show one
        // critical box that names the file.
        f->editorStarts = false;
        w.Menus().editMake->trigger();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::Critical);
        QVERIFY(f->prompter.boxes[0].text.contains(f->Path("gb.dat")));
    }

    void reloadArmsTheUserListAndRenamesItself() {
        MainWindow& w = f->Make();
        // Loading from bytes sets the loaded mark without a file, so that F5 has something to
        // undo. F5 clears the mark, and the menu entry then reads "load again".
        w.Users().LoadFromBytes("X,Y,00000,\r\n");
        QVERIFY(w.Users().ListLoaded());
        QTest::keyClick(&w, Qt::Key_F5);
        QVERIFY(!w.Users().ListLoaded());
        QCOMPARE(w.Menus().editLoad->text(), QStringLiteral("自作リスト再読み込み"));
    }

    void textWindowToggleFollowsTheTopEdge() {
        MainWindow& w = f->Make();
        QTest::keyClick(&w, Qt::Key_F7);
        TextWindow* t = w.TextWin();
        QVERIFY(t->isVisible());
        QVERIFY(w.Menus().viewText->isChecked());
        // The strip is 20 pixels high and sits 20 above the main window's top, so the two edges
        // meet. Its width is the client width plus 9, which makes 546 for the designed 537.
        QCOMPARE(t->pos(), QPoint(w.x(), w.y() - 20));
        QCOMPARE(t->size(), QSize(w.centralWidget()->width() + 9, 20));
        QTest::keyClick(&w, Qt::Key_F7);
        QVERIFY(!t->isVisible());
        QVERIFY(!w.Menus().viewText->isChecked());
    }

    void closingTheTextWindowClearsItsMarkAndDiscardsIt() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb", "b.gb"});
        ClickRow(w, 1);
        w.ViewText();
        // A QPointer turns null when its object is destroyed, so it can be tested safely after the
        // window has gone, where a plain pointer would dangle.
        QPointer<TextWindow> old = w.TextWin();
        QVERIFY(old->close());
        QVERIFY(!w.Menus().viewText->isChecked());
        // Deletions put off with deleteLater() are not carried out by ordinary event processing at
        // this level, so they are sent by hand. After that TextWin() is null, and code that uses
        // it has to allow for that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        QVERIFY(w.TextWin() == nullptr);

        // The next row click makes a new text window, still hidden, and writes its line there.
        // Position 2 is a.gb, as b.gb was inserted last.
        ClickRow(w, 2);
        QVERIFY(w.TextWin() != nullptr);
        QVERIFY(!w.TextWin()->isVisible());
        w.ViewText();
        QVERIFY(w.TextWin()->isVisible());
        QCOMPARE(w.TextWin()->Text(), QStringLiteral("a.gb,A,01234,"));
        QVERIFY(w.Menus().viewText->isChecked());
    }

    void gridLinesStartOffAndToggle() {
        MainWindow& w = f->Make();
        QVERIFY(!w.RomView()->showGrid());
        QTest::keyClick(&w, Qt::Key_F9);
        QVERIFY(w.RomView()->showGrid());
        QVERIFY(w.Menus().viewLine->isChecked());
        QTest::keyClick(&w, Qt::Key_F9);
        QVERIFY(!w.RomView()->showGrid());
        QVERIFY(!w.Menus().viewLine->isChecked());
    }

    void searchWindowSearchesAndClosingOnlyHidesIt() {
        MainWindow& w = f->Make();
        AddRows(w, {"sample.gb"});
        w.List().InsertTop("Named Game", FakeRecord("NAMED", "/roms/n.gb"));
        QTest::keyClick(&w, Qt::Key_F8);
        SearchWindow* s = w.SearchWin();
        QVERIFY(s->isVisible());
        QVERIFY(w.Menus().searchNot->isChecked());
        QTest::mouseClick(s->SearchButton(), Qt::LeftButton);
        const QString found = s->Text();
        // Of the two rows just one is reported: sample.gb, whose name in the list is still its
        // file name. "Named Game" is passed over, and the count at the end reads 1.
        QVERIFY(found.startsWith(QStringLiteral("sample.gb,SAMPLE,01234,sample.gb\n")));
        QVERIFY(found.endsWith(QStringLiteral("\n\n1個検出")));
        // A second search replaces the earlier result; appending would make the text differ from
        // found.
        QTest::mouseClick(s->SearchButton(), Qt::LeftButton);
        QCOMPARE(s->Text(), found);

        // This window refuses its close event and hides itself, so close() returns false and the
        // same object, with its text, comes back on the next F8. The text window, by contrast, is
        // destroyed when closed.
        QVERIFY(!s->close());
        QVERIFY(!s->isVisible());
        QVERIFY(!w.Menus().searchNot->isChecked());
        QTest::keyClick(&w, Qt::Key_F8);
        QVERIFY(s->isVisible());
        QCOMPARE(s->Text(), found);
        QTest::keyClick(&w, Qt::Key_F8);
        QVERIFY(!s->isVisible());

        // With no rows to search, the result is the "not found" message alone, without a count
        // line.
        w.List().Clear();
        QTest::mouseClick(s->SearchButton(), Qt::LeftButton);
        QCOMPARE(s->Text(), QStringLiteral("みつかりません。"));
    }

    void layoutTable_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("designed") << QSize(537, 351);
        QTest::newRow("larger") << QSize(800, 600);
        QTest::newRow("narrow") << QSize(120, 200);
    }
    void layoutTable() {
        QFETCH(QSize, client);
        MainWindow& w = f->Make();
        const int menu = w.menuBar()->height();
        // resize() sets the whole window, menu bar included, so the bar's height is added to get
        // the wanted client size.
        w.resize(client.width(), client.height() + menu);
        // The new size may arrive through later events, so the check is repeated until it holds or
        // times out. The geometry checks below rely on it having settled.
        QTRY_COMPARE(w.centralWidget()->size(), client);
        const int W = client.width();
        const int H = client.height();
        QCOMPARE(w.BackList()->geometry(), QRect(0, 0, W, H));
        // For a client of 537x351, EmuList is 520x17 and RomView 520x311, both 8 from the left and
        // 9 from the right, with 8 left below RomView. The search window stands 545 to the right
        // of the main window's x and is 417 high.
        QCOMPARE(w.EmuList()->geometry(), QRect(8, 8, W - 17, 17));
        QCOMPARE(w.RomView()->geometry(), QRect(8, 32, W - 17, H - 40));
        QCOMPARE(w.SearchWin()->pos(), QPoint(w.x() + W + 8, w.y() - 20));
        QCOMPARE(w.SearchWin()->height(), H + 66);
        w.ViewText();
        QCOMPARE(w.TextWin()->geometry(), QRect(w.x(), w.y() - 20, W + 9, 20));
        // Moving alone does not re-place the side windows.
        const QPoint side = w.SearchWin()->pos();
        w.move(w.pos() + QPoint(30, 40));
        QCOMPARE(w.SearchWin()->pos(), side);
    }

    // On a screen too small for the rules (run on a 1024x600 screen; elsewhere the
    // windows fit and nothing is to be seen): each window the rules put partly off
    // the screen stands wholly on it, moved no further than that.
    void windowsPlacedPartlyOffTheScreenAreMovedOntoIt() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        if (area.size() != QSize(1024, 600)) {
            QSKIP("needs the 1024x600 screen of ui_small_screen");
        }
        MainWindow& w = f->Make();
        w.ViewText();
        w.SearchNot();
        QVERIFY(QTest::qWaitForWindowExposed(w.SearchWin()));
        // The rules put the main window's bottom at 366 + its height, below 600.
        QTRY_COMPARE(w.frameGeometry().bottom(), area.bottom());
        // 765 twips at 15 to the pixel are the 51 pixels of the designed position: the window is
        // moved up, but its x must stay as it was.
        QCOMPARE(w.x(), Px(765));
        const int W = w.centralWidget()->width();
        QCOMPARE(w.TextWin()->pos(), QPoint(w.x(), w.y() - 20));
        // The search window also runs past the bottom and is moved up, while its x still follows
        // the rule, 8 to the right of the main window's client width.
        QTRY_COMPARE(w.SearchWin()->frameGeometry().bottom(), area.bottom());
        QCOMPARE(w.SearchWin()->x(), w.x() + W + 8);
        for (QWidget* window : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.TextWin()),
                                static_cast<QWidget*>(w.SearchWin())}) {
            QVERIFY2(area.contains(window->frameGeometry()), qPrintable(window->objectName()));
        }
        // Made as large as the whole screen and placed again, the search window keeps
        // its top left corner on it.
        w.resize(1200, 700);
        QTRY_VERIFY(area.contains(w.SearchWin()->frameGeometry().topLeft()));
        QVERIFY(area.contains(w.TextWin()->frameGeometry().topLeft()));
    }

    void eachPlacementAppliesOnItsOwnInATinyWindow() {
        MainWindow& w = f->Make();
        const QRect romBefore = w.RomView()->geometry();
        const int menu = w.menuBar()->height();
        // Without lowering the minimum size, the resize below could stop short of 30 pixels of
        // client height.
        w.setMinimumSize(1, 1);
        w.resize(300, menu + 30);
        QTRY_COMPARE(w.centralWidget()->size(), QSize(300, 30));
        // RomView would get a height of 30 - 40 = -10, so its placement is skipped and it keeps
        // its old geometry. The other rules still apply: EmuList becomes 300 - 17 = 283 wide.
        QCOMPARE(w.RomView()->geometry(), romBefore);
        QCOMPARE(w.BackList()->geometry(), QRect(0, 0, 300, 30));
        QCOMPARE(w.EmuList()->geometry(), QRect(8, 8, 283, 17));
        QCOMPARE(w.SearchWin()->height(), 30 + 66);
        QCOMPARE(w.SearchWin()->pos(), QPoint(w.x() + 308, w.y() - 20));

        // Narrower than the margins: both lists keep their places, the rest follow.
        const QRect emuBefore = w.EmuList()->geometry();
        w.resize(10, menu + 30);
        // The window system may not grant a width of 10, so the checks depend on it. If it does,
        // 10 - 17 = -7 leaves no width for either list, while BackList still fills the client
        // area.
        if (w.centralWidget()->width() == 10) {
            QCOMPARE(w.EmuList()->geometry(), emuBefore);
            QCOMPARE(w.RomView()->geometry(), romBefore);
            QCOMPARE(w.BackList()->geometry(), QRect(0, 0, 10, 30));
        }
    }

    void saveDialogThroughTheMenu() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb"});
        // Fresh: the focus selects CSV, Enter presses OK.
        WhenModal([](QWidget* m) {
            auto* d = qobject_cast<SaveDialog*>(m);
            QVERIFY(d != nullptr);
            QTRY_VERIFY(d->CsvChoice()->hasFocus());
            QVERIFY(d->CsvChoice()->isChecked());
            QTest::keyClick(d->CsvChoice(), Qt::Key_Return);
        });
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(f->Path("list.txt")));
        QVERIFY(!QFile::exists(f->Path("list.htm")));
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::None);
        QVERIFY(f->prompter.boxes[0].text.startsWith(QStringLiteral("list.txtという名前で[ ")));
        QVERIFY(f->prompter.boxes[0].text.endsWith(QStringLiteral(" ]に作成されました。")));
        // OK hides the dialog and keeps the object, which is what lets the next opening start from
        // the last choice.
        QVERIFY(w.SaveDlg() != nullptr);
        QVERIFY(!w.SaveDlg()->isVisible());

        // OK kept the dialog and its choice; HTML this time.
        WhenModal([](QWidget* m) {
            auto* d = qobject_cast<SaveDialog*>(m);
            QVERIFY(d->CsvChoice()->isChecked());
            QTest::mouseClick(d->HtmlChoice(), Qt::LeftButton);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        w.Menus().fileSave->trigger();
        QVERIFY(QFile::exists(f->Path("list.htm")));
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QVERIFY(f->prompter.boxes[1].text.startsWith(QStringLiteral("list.htm")));

        // Cancel writes nothing and discards the dialog.
        QFile::remove(f->Path("list.htm"));
        QPointer<SaveDialog> kept = w.SaveDlg();
        WhenModal([](QWidget* m) {
            auto* d = qobject_cast<SaveDialog*>(m);
            QVERIFY(d->HtmlChoice()->isChecked());
            QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        });
        w.Menus().fileSave->trigger();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QVERIFY(!QFile::exists(f->Path("list.htm")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(kept.isNull());

        // After a Cancel the command builds a new dialog, so the choice is CSV again and not the
        // HTML of the discarded one. Nothing is pressed here: WhenModal rejects the dialog.
        WhenModal([](QWidget* m) {
            auto* d = qobject_cast<SaveDialog*>(m);
            QTRY_VERIFY(d->CsvChoice()->isChecked());
            QVERIFY(!d->HtmlChoice()->isChecked());
        });
        w.Menus().fileSave->trigger();
    }

    // Nothing else is sure to hand the keyboard back when a dialog closes (without a
    // window manager nothing does): the list takes it, wherever it was before.
    void dialogsGiveTheFocusBackToTheList_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("save dialog, OK") << "save-ok";
        QTest::newRow("save dialog, Cancel") << "save-cancel";
        QTest::newRow("version window") << "version";
    }
    void dialogsGiveTheFocusBackToTheList() {
        QFETCH(QString, dialog);
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb"});
        w.SearchNot();
        SearchWindow* s = w.SearchWin();
        // The keyboard is first moved to another window's text box, so that finding it in the list
        // afterwards means the command put it there.
        s->activateWindow();
        s->TextBox()->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(s));
        // One handler serves the three data rows by asking which window opened. The string is
        // captured by value, since the lambda runs later, from the timer.
        WhenModal([dialog](QWidget* m) {
            if (auto* d = qobject_cast<SaveDialog*>(m)) {
                QTest::mouseClick(dialog == "save-ok" ? d->OkButton() : d->CancelButton(),
                                  Qt::LeftButton);
            } else if (auto* v = qobject_cast<VersionWindow*>(m)) {
                QTest::mouseClick(v->CloseButton(), Qt::LeftButton);
            }
        });
        if (dialog == "version") {
            w.HelpApp();
        } else {
            w.FileSave();
        }
        // Activation and focus come through the window system, so both are retried.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
        QTRY_VERIFY(w.RomView()->hasFocus());
    }

    void saveOfAnEmptyListSaysNothing() {
        MainWindow& w = f->Make();
        // Enter accepts the dialog, so it is the empty list, not a Cancel, that leaves neither a
        // file nor a message.
        WhenModal([](QWidget* m) {
            QTest::keyClick(qobject_cast<SaveDialog*>(m)->CsvChoice(), Qt::Key_Return);
        });
        w.FileSave();
        QVERIFY(f->prompter.boxes.empty());
        QVERIFY(!QFile::exists(f->Path("list.txt")));
    }

    void aFailedExportShowsTheError() {
        // The window is given a folder that does not exist, so the export cannot create its file;
        // the critical box must name that folder.
        MainWindow& w = f->Make(f->Path("no-such-folder"));
        AddRows(w, {"a.gb"});
        WhenModal([](QWidget* m) {
            QTest::mouseClick(qobject_cast<SaveDialog*>(m)->OkButton(), Qt::LeftButton);
        });
        w.FileSave();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::Critical);
        QVERIFY(f->prompter.boxes[0].text.contains(QStringLiteral("no-such-folder")));
    }

    // A list.txt its owner may not write is the user's: refused, with that reason.
    void aReadOnlyListIsRefusedWithItsReason() {
        MainWindow& w = f->Make();
        AddRows(w, {"a.gb"});
        QVERIFY(WriteFile(f->Path("list.txt"), "kept"));
        // The write bit is taken away even from the owner, and the message must give that reason
        // on its second line.
        QVERIFY(QFile::setPermissions(f->Path("list.txt"), QFile::ReadOwner | QFile::ReadOther));
        WhenModal([](QWidget* m) {
            auto* d = qobject_cast<SaveDialog*>(m);
            QTest::mouseClick(d->CsvChoice(), Qt::LeftButton);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        w.FileSave();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::Critical);
        QCOMPARE(f->prompter.boxes[0].text,
                 QStringLiteral("list.txtを[ ") + f->dir.path() +
                     QStringLiteral(" ]に作成できませんでした。\n読み取り専用のファイルです"));
        // The old bytes must still be there: a refusal that came after the file had been emptied
        // would fail this.
        QFile kept(f->Path("list.txt"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    }

    void versionWindowOpensModallyAndCloses() {
        MainWindow& w = f->Make();
        bool seen = false;
        // Capturing seen by reference is sound because trigger() does not return until the window
        // has closed. The flag is set last, so it also shows that no check in the lambda returned
        // early.
        WhenModal([&seen](QWidget* m) {
            auto* v = qobject_cast<VersionWindow*>(m);
            QVERIFY(v != nullptr);
            QCOMPARE(v->TitleLabel()->text(), QStringLiteral("  Karvel II Zider 5"));
            QTest::mouseClick(v->CloseButton(), Qt::LeftButton);
            seen = true;
        });
        w.Menus().helpApp->trigger();
        QVERIFY(seen);
        // Checked without sending deferred deletions first: no version window may remain as a
        // child once the command returns.
        QVERIFY(w.findChild<VersionWindow*>() == nullptr);
    }

    void disabledItemsDoNothing() {
        MainWindow& w = f->Make();
        // Triggering a disabled QAction emits no signal, so neither command can open a box or end
        // the program.
        w.Menus().fileSet->trigger();
        w.Menus().viewFont->trigger();
        QVERIFY(f->prompter.boxes.empty());
        QCOMPARE(f->ended, 0);
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
