// The progress, text, search, version and save windows on their own.
#include <QButtonGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include "app_text.h"
#include "progress_window.h"
#include "save_dialog.h"
#include "search_window.h"
#include "shown_text.h"
#include "text_window.h"
#include "version_window.h"
#include "window_frames.h"
#include "window_manager.h"

using namespace zider::ui;

namespace {

// Gives framesAndTaskBarButtons a fresh window for the name in its data row. Any name not listed
// here falls through to the version window, so a misspelt row would get that one; the test's
// comparison of objectName() with the row's name catches it.
std::unique_ptr<QWidget> MakeWindow(const QString& name) {
    if (name == "frmText") {
        return std::make_unique<TextWindow>();
    }
    if (name == "frmText2") {
        return std::make_unique<SearchWindow>();
    }
    if (name == "frmProgress") {
        return std::make_unique<ProgressWindow>();
    }
    if (name == "frmSave") {
        // The callback does nothing because the frame test never presses OK.
        return std::make_unique<SaveDialog>([](bool) {});
    }
    return std::make_unique<VersionWindow>();
}

QString Clipboard() {
    return QGuiApplication::clipboard()->text();
}

// Copies through the Copy item of the context menu that target (a box, or the
// viewport of a multi-line one) opens; context names the catalogue of the item's text.
void CopyByMenu(QWidget* target, const char* context) {
    // The event's local and global positions must name the same point, hence mapToGlobal.
    // sendEvent() delivers it before returning, so the menu has to be open by the next line.
    QContextMenuEvent open(QContextMenuEvent::Keyboard, QPoint(4, 4),
                           target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &open);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failed QVERIFY returns from this helper alone. The test is marked as failed, but the
    // caller goes on to its next statement.
    QVERIFY(menu != nullptr);
    const QString copy = QCoreApplication::translate(context, "&Copy");
    bool found = false;
    // An action's text may carry its shortcut after a tab, as in "&Copy", tab, "Ctrl+C". Section 0
    // drops that part, so the rest can equal the bare translated word.
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == copy) {
            action->trigger();
            found = true;
        }
    }
    // Closed before found is checked, so that a missing item does not leave a popup open for the
    // tests that follow.
    menu->close();
    QVERIFY(found);
}

// A display name of ten megabytes, as a hostile gb.dat may give.
QString HugeName() {
    // 10 * 1024 * 1024 is 10,485,760 letters, or 10,485,763 characters with the ending.
    return QString(10 * 1024 * 1024, QLatin1Char('n')) + QStringLiteral(".gb");
}

// Looks at each UTF-16 unit by itself. An empty string passes, which the blank line in the search
// window's test relies on.
bool AllDrawable(const QString& shown) {
    return std::none_of(shown.begin(), shown.end(),
                        [](QChar c) { return HasNoGlyph(c.unicode()); });
}

}  // namespace

// A slot whose name ends in _data fills the rows for the slot without that ending, which Qt Test
// then runs once per row. Tests that need a window make their own, so what they share is the
// clipboard; the copy tests clear it before every copy.
class WindowsTest : public QObject {
    Q_OBJECT

  private slots:
    void progressWindowHasItsDesignedPlaces() {
        ProgressWindow w;
        QCOMPARE(w.size(), QSize(318, 68));
        QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Given as x, y, width and height. The first label spans the top. The other two share the
        // bottom row: the second ends at 6 + 207 = 213, the third starts 5 pixels later at 218 and
        // ends at 218 + 95 = 313, level with the first label's 6 + 307.
        const QRect places[3] = {{6, 8, 307, 16}, {6, 45, 207, 18}, {218, 45, 95, 18}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(w.LabelWidget(i)->geometry(), places[i]);
            QCOMPARE(w.Label(i), QString());
        }
        QCOMPARE(w.LabelWidget(2)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(w.LabelWidget(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(w.Bar()->geometry(), QRect(6, 27, 307, 14));
        QCOMPARE(w.Bar()->minimum(), 0);
        w.SetLabel(1, QStringLiteral("x"));
        // The labels are numbered 0 to 2. An index past the end must be ignored and leave the
        // others as they were.
        w.SetLabel(3, QStringLiteral("ignored"));
        QCOMPARE(w.Label(1), QStringLiteral("x"));
    }

    void progressWindowElidesALongPathInTheMiddle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short") << QStringLiteral("/r/a.gb") << false;
        // 12 + 20 * 11 + 20 = 252 characters, far more than a label 307 pixels wide can draw in a
        // readable font.
        QTest::newRow("deep folder")
            << QStringLiteral("/media/roms/") + QStringLiteral("collection/").repeated(20) +
                   QStringLiteral("Last Game (Japan).gb")
            << true;
        QTest::newRow("ten megabytes") << QStringLiteral("/r/") + HugeName() << true;
    }
    void progressWindowElidesALongPathInTheMiddle() {
        QFETCH(QString, path);
        QFETCH(bool, elided);
        ProgressWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SetLabel(ProgressWindow::kPathLabel, path);
        // The window keeps the whole path apart from what it draws: Label() returns the path as it
        // was set, while the QLabel holds the shortened text checked below.
        QCOMPARE(w.Label(ProgressWindow::kPathLabel), path);
        QLabel* label = w.LabelWidget(ProgressWindow::kPathLabel);
        const QString shown = label->text();
        QCOMPARE(shown.contains(QChar(kCutMark)), elided);
        // Inside the frame and the indent a framed label keeps from it.
        const int indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <=
                label->contentsRect().width() - indent);
        // Where the drop is and which file: both ends stay.
        QVERIFY(shown.startsWith(path.left(3)));
        QVERIFY(shown.endsWith(path.right(3)));
        // Rendering to a pixmap makes the label really paint, which matters most for the row of
        // ten megabytes.
        QVERIFY(!label->grab().isNull());
    }

    void setTopMostKnowsOnlyZeroAndOne() {
        ProgressWindow w;
        // Any mode but 0 and 1 returns 0 and must change nothing: a hidden window stays hidden and
        // its flags stay as they are. The same return value stands for -1 and for a null window at
        // the end of the test.
        QCOMPARE(SetTopMost(&w, 2), 0);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        QVERIFY(SetTopMost(&w, 1) != 0);
        QVERIFY(w.isVisible());
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Qt hides a window when its flags are changed and may have to make its native window
        // anew. The geometry is noted here to prove that going back to mode 0 leaves the window
        // visible in the same place and size.
        const QRect placed = w.geometry();
        QCOMPARE(placed.size(), QSize(318, 68));

        QVERIFY(SetTopMost(&w, 0) != 0);
        QVERIFY(w.isVisible());
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w.geometry(), placed);
        QCOMPARE(SetTopMost(&w, -1), 0);
        QCOMPARE(SetTopMost(nullptr, 1), 0);
    }

    void onlyTheLeftButtonStartsAMove() {
        ProgressWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The argument is a mask of pressed buttons, 1 for the left and 2 for the right. 3 is both
        // at once and still starts a move, because the left one is among them.
        QVERIFY(!w.MouseCap(2));
        QVERIFY(!w.MouseCap(0));
        QVERIFY(w.MouseCap(1));
        QVERIFY(w.MouseCap(3));
        // Presses on the parts reach the window without trouble.
        QTest::mousePress(w.LabelWidget(1), Qt::RightButton);
        QTest::mousePress(w.Bar(), Qt::LeftButton);
        QTest::mousePress(&w, Qt::LeftButton);
        QVERIFY(w.isVisible());
    }

    void textWindowFillsAndIsDiscardedWhenClosed() {
        // On the heap because the window deletes itself once closed, which an object on the stack
        // must not do. The QPointer turns null at that moment, and the last check reads it.
        QPointer<TextWindow> w = new TextWindow;
        QCOMPARE(w->height(), 20);
        QVERIFY(w->TextBox()->isReadOnly());
        QCOMPARE(w->TextBox()->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(w->TextBox()->palette().color(QPalette::Text), QColor(Qt::white));
        QVERIFY(w->TextBox()->font().families().contains(QStringLiteral("ＭＳ Ｐゴシック")));
        w->resize(400, 20);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->TextBox()->geometry(), QRect(0, 0, 400, 20));
        w->SetText(QStringLiteral("sample.gb,SAMPLE,04660,"));
        QSignalSpy closed(w.data(), &TextWindow::Closed);
        w->close();
        QCOMPARE(closed.count(), 1);
        // A deletion put off with deleteLater() waits for the event loop. Sending the pending ones
        // here carries it out at once, after the signal has been counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
    }

    void textWindowDrawsABoundedLineAndCopiesItWhole_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("from");  // -1: all, by Ctrl+A
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("copied");
        const QString title = QStringLiteral("airaki.gb,AIRAKI1     \u0080,22954,");
        const QString huge = HugeName() + QStringLiteral(",DMG-ACID2,43316,");
        QTest::newRow("title byte 0x80, all") << title << -1 << 0 << title;
        // Position 22 is the title's last character: 10 for "airaki.gb,", 7 for "AIRAKI1" and 5
        // blanks come before it.
        QTest::newRow("title byte 0x80 alone") << title << 22 << 1 << QStringLiteral("\u0080");
        // The code page gives the bytes 0xA0 and 0xFD-0xFF private-use characters.
        const QString privateUse = QStringLiteral("x.gb,X\uF8F0Y\uF8F3,01234,");
        QTest::newRow("title bytes 0xA0 and 0xFF") << privateUse << -1 << 0 << privateUse;
        QTest::newRow("ten megabytes, all") << huge << -1 << 0 << huge;
        QTest::newRow("ten megabytes, a part") << huge << 2 << 3 << QStringLiteral("nnn");
        // The drawn text is kShownChars characters and then the cut mark. Three characters from
        // kShownChars - 2 are therefore the last two real ones and the mark. The mark stands for
        // all that was cut, so the copy runs to the end of the line instead of stopping after
        // three characters.
        QTest::newRow("ten megabytes, up to the cut mark")
            << huge << int(kShownChars - 2) << 3 << huge.mid(kShownChars - 2);
    }
    void textWindowDrawsABoundedLineAndCopiesItWhole() {
        QFETCH(QString, line);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, copied);
        TextWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SetText(line);
        QCOMPARE(w.Text(), line);
        const QString shown = w.TextBox()->text();
        // One drawn character for each of the line's, up to the bound.
        QCOMPARE(shown.size(), std::min(line.size(), kShownChars + 1));
        QVERIFY(AllDrawable(shown));
        // The mark is expected only past the bound. A line of exactly kShownChars characters is
        // drawn whole; with one more, the mark takes the last place.
        QCOMPARE(shown.endsWith(QChar(kCutMark)), line.size() > kShownChars);

        // Positions count drawn characters, which match the line's own up to the bound. The
        // selection is made again before the second copy, so that the shortcut and the menu start
        // from the same state.
        const auto select = [&] {
            if (from < 0) {
                QTest::keyClick(w.TextBox(), Qt::Key_A, Qt::ControlModifier);
            } else {
                w.TextBox()->setSelection(from, length);
            }
        };
        select();
        // Emptied first, or text left by an earlier copy could make the comparison pass although
        // nothing was copied.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(w.TextBox(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), copied);
        select();
        QGuiApplication::clipboard()->clear();
        // The translation context is the Qt class that builds the menu: QLineEdit for this box,
        // QWidgetTextControl for the multi-line box of the search window.
        CopyByMenu(w.TextBox(), "QLineEdit");
        QCOMPARE(Clipboard(), copied);
    }

    void searchWindowDrawsBoundedLinesAndCopiesThemWhole() {
        SearchWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString huge = HugeName();
        const QStringList lines = {QStringLiteral("a.gb,AIRAKI1     \u0080,22954,a.gb"),
                                   huge + QStringLiteral(",DMG-ACID2,43316,") + huge, QString(),
                                   QStringLiteral("2個検出")};
        w.SetText(lines.join(QStringLiteral("\r\n")));
        // The text goes in with CR LF between its lines and comes back with LF alone. Copies are
        // compared in that form too.
        QCOMPARE(w.Text(), lines.join(QLatin1Char('\n')));
        const QTextDocument* shown = w.TextBox()->document();
        // One block for each line, the empty one included. Shortening a line must neither split
        // nor join blocks, since the selection below finds the second line by its block number.
        QCOMPARE(shown->blockCount(), lines.size());
        for (QTextBlock b = shown->begin(); b != shown->end(); b = b.next()) {
            QVERIFY(b.text().size() <= kShownChars + 1);
            QVERIFY(AllDrawable(b.text()));
        }
        QVERIFY(shown->findBlockByNumber(1).text().endsWith(QChar(kCutMark)));

        QTest::keyClick(w.TextBox(), Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(w.TextBox(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), w.Text());

        // From the 0x80 of the first line through the cut mark of the second.
        QTextCursor part(w.TextBox()->document());
        // In the first line "a.gb," takes 5 characters, "AIRAKI1" 7 and the blanks 5, so position
        // 17 is the 0x80 character.
        part.setPosition(17);
        // The end lies just past the second block's cut mark. With the mark inside the selection
        // the copy must hold the whole second line, some twenty million characters.
        part.setPosition(shown->findBlockByNumber(1).position() + kShownChars + 1,
                         QTextCursor::KeepAnchor);
        w.TextBox()->setTextCursor(part);
        QGuiApplication::clipboard()->clear();
        CopyByMenu(w.TextBox()->viewport(), "QWidgetTextControl");
        QCOMPARE(Clipboard(), lines[0].mid(17) + QLatin1Char('\n') + lines[1]);
    }

    void searchWindowWrapsWithAVerticalScrollBarOnly() {
        SearchWindow w;
        w.resize(242, 168);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A line of words, and a name with no blank to break at.
        w.SetText(QStringLiteral("a.gb,SOME TITLE,01234,a remark of several words\r\n") +
                  QString(200, QLatin1Char('x')));
        // A block has no line count until it is laid out, hence the retry. The last block is 200
        // letters without a blank, so it can wrap only by breaking inside the word.
        QTRY_VERIFY(w.TextBox()->document()->lastBlock().layout()->lineCount() > 1);
        QVERIFY(w.TextBox()->document()->firstBlock().layout()->lineCount() > 1);
        QVERIFY(!w.TextBox()->horizontalScrollBar()->isVisible());
        QCOMPARE(w.TextBox()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(w.TextBox()->verticalScrollBar()->isVisible());
    }

    void searchWindowRefusesToCloseAndKeepsItsText() {
        SearchWindow w;
        QSignalSpy refused(&w, &SearchWindow::CloseRefused);
        QSignalSpy search(&w, &SearchWindow::SearchRequested);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SetText(QStringLiteral("a.gb,A,00001,a.gb\r\n\r\n1個検出"));
        // close() reports a refusal, yet the window disappears: it is hidden, not destroyed. It
        // can be shown again with its text, and its line ends read back as LF.
        QVERIFY(!w.close());
        QCOMPARE(refused.count(), 1);
        QVERIFY(!w.isVisible());
        w.show();
        QCOMPARE(w.Text(), QStringLiteral("a.gb,A,00001,a.gb\n\n1個検出"));
        QTest::mouseClick(w.SearchButton(), Qt::LeftButton);
        QCOMPARE(search.count(), 1);
        QCOMPARE(w.SearchButton()->text(), QStringLiteral("検索"));
        QCOMPARE(w.TextBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // The layout gives the window's whole height; the frame a window manager puts
    // around it comes out of the client area, before and after the first show.
    void searchWindowsFrameHasTheHeightTheLayoutGives() {
        SearchWindow w;
        // Before the first show the frame's thickness is not known, so the height can only be
        // corrected once the window manager has added its frame. That is why the checks after a
        // show retry, while the one on a visible window expects the new height at once.
        w.SetFrameHeight(300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.frameGeometry().height(), 300);
        w.SetFrameHeight(250);
        QCOMPARE(w.frameGeometry().height(), 250);
        w.hide();
        w.SetFrameHeight(320);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.frameGeometry().height(), 320);
        // QRect::bottom() is top + height - 1, so a button flush with the lower edge ends at the
        // window's height less one.
        QCOMPARE(w.SearchButton()->geometry().bottom(), w.height() - 1);
    }

    void searchWindowLayoutKeepsTheButtonAcrossTheBottom_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("text");
        QTest::addColumn<QRect>("button");
        // The button keeps its height of 33 and the text takes the rest: 168 - 33 = 135 here and
        // 300 - 33 = 267 in the wide row. With a height of 20 the text shrinks to 0, not below,
        // and the button starts at the top and runs past the lower edge.
        QTest::newRow("designed") << QSize(242, 168) << QRect(0, 0, 242, 135)
                                  << QRect(0, 135, 242, 33);
        QTest::newRow("wide") << QSize(600, 300) << QRect(0, 0, 600, 267) << QRect(0, 267, 600, 33);
        QTest::newRow("lower than the button")
            << QSize(120, 20) << QRect(0, 0, 120, 0) << QRect(0, 0, 120, 33);
    }
    void searchWindowLayoutKeepsTheButtonAcrossTheBottom() {
        QFETCH(QSize, client);
        QFETCH(QRect, text);
        QFETCH(QRect, button);
        SearchWindow w;
        QSignalSpy focus(&w, &SearchWindow::FocusBackWanted);
        // Lifts the minimum size, so that the lowest row can really get a window 20 pixels high.
        w.setMinimumSize(1, 1);
        w.resize(client);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), client);
        QCOMPARE(w.TextBox()->geometry(), text);
        QCOMPARE(w.SearchButton()->geometry(), button);
        QVERIFY(focus.count() >= 1);
    }

    void versionWindowShowsTheTitleAndClosesOnItsButton() {
        VersionWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("バージョン情報"));
        QCOMPARE(w.size(), QSize(233, 101));
        QCOMPARE(w.TitleLabel()->text(), QStringLiteral("  Karvel II Zider 5"));
        QCOMPARE(w.CloseButton()->text(), QStringLiteral("Karvel !!"));
        QCOMPARE(w.CloseButton()->geometry(), QRect(126, 70, 101, 25));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // exec() blocks until the dialog ends, so the click has to be queued first. It runs when
        // the dialog's own event loop starts; without it the test would hang.
        QTimer::singleShot(0, &w, [&w] { QTest::mouseClick(w.CloseButton(), Qt::LeftButton); });
        QCOMPARE(w.exec(), int(QDialog::Accepted));
    }

    // Many DATs: the window grows as far as the screen's work area, its frame
    // included, before rows give way to the cut mark; as many as it then shows are
    // all shown whole. Run on the large screen and on the netbook's.
    void versionWindowGrowsToTheScreenBeforeItCuts() {
        VersionWindow v;
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        const QRect area = v.screen()->availableGeometry();
        const auto entries = [](int n) {
            QStringList list;
            for (int i = 0; i < n; ++i) {
                list.append(QStringLiteral("%1.dat (1件)").arg(i));
            }
            return list;
        };
        // The checks need more rows than the screen can hold: even at 10 pixels a row, 500 take
        // 5000. The last drawn row must then be the cut mark by itself.
        v.ShowDats(entries(500));
        const int lineSpacing = v.DatLabel()->fontMetrics().lineSpacing();
        QStringList rows = v.DatLabel()->text().split(QLatin1Char('\n'));
        QCOMPARE(rows.last(), QString(QChar(kCutMark)));
        QTRY_VERIFY(area.contains(v.frameGeometry()));
        // Less than one line of the work area may be left over. With more, another row would have
        // fitted before the cut.
        QVERIFY2(
            area.height() - v.frameGeometry().height() < lineSpacing,
            qPrintable(
                QStringLiteral("%1 of %2").arg(v.frameGeometry().height()).arg(area.height())));

        // The count includes the row of the cut mark. If 39 entries and the mark were drawn, 40
        // entries must now fit whole, as no row is needed for the mark.
        const auto fitting = static_cast<int>(rows.size());
        v.ShowDats(entries(fitting));
        rows = v.DatLabel()->text().split(QLatin1Char('\n'));
        QCOMPARE(rows, entries(fitting));
        QVERIFY(area.contains(v.frameGeometry()));
        QVERIFY(v.CloseButton()->geometry().top() > v.DatLabel()->geometry().bottom());
        QVERIFY(v.CloseButton()->geometry().bottom() < v.height());
    }

    void saveDialogLooksAsDesigned() {
        SaveDialog d([](bool) {});
        QCOMPARE(d.windowTitle(), QStringLiteral("Save Option"));
        // Wide enough for a title bar's buttons beside the title, the parts centred.
        QCOMPARE(d.size(), QSize(std::max(172, TitleBarWidth(d.windowTitle())), 146));
        // Proves that the title bar's width won over the designed 172, so the centring below is
        // put to use.
        QVERIFY(d.width() > 172);
        QCOMPARE(d.pos(), QPoint(262, 220));
        // Half of the extra width. A dialog 200 wide gives (200 - 172) / 2 = 14, which puts OK at
        // x = 23 instead of 9. The checks apply this shift to the two buttons and not to the
        // choices.
        const QPoint inset((d.width() - 172) / 2, 0);
        QVERIFY(!d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(d.CsvChoice()->text(), QStringLiteral("CSV (カンマ区切り)"));
        QCOMPARE(d.HtmlChoice()->text(), QStringLiteral("HTML (テーブル)"));
        QCOMPARE(d.CsvChoice()->geometry(), QRect(16, 20, 133, 33));
        QCOMPARE(d.HtmlChoice()->geometry(), QRect(16, 60, 133, 33));
        QCOMPARE(d.OkButton()->geometry(), QRect(9, 112, 67, 25).translated(inset));
        QCOMPARE(d.CancelButton()->geometry(), QRect(95, 112, 67, 25).translated(inset));
        QVERIFY(d.OkButton()->isDefault());
        // In a QDialog a focused button with autoDefault takes Enter for itself. Turned off on
        // both choices, it leaves Enter to OK, which the "html-enter" row tries out.
        QVERIFY(!d.CsvChoice()->autoDefault());
        QVERIFY(!d.HtmlChoice()->autoDefault());
        QVERIFY(d.OkButton()->font().families().contains(QStringLiteral("ＭＳ ゴシック")));
        QVERIFY(!d.CancelButton()->font().families().contains(QStringLiteral("ＭＳ ゴシック")));
        // Neither choice is set while the dialog has not been shown. CSV becomes checked when it
        // gets the focus on showing, as saveDialogChoices verifies.
        QVERIFY(!d.CsvChoice()->isChecked());
        QVERIFY(!d.HtmlChoice()->isChecked());
        auto* frame = d.findChild<QGroupBox*>();
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->title(), QStringLiteral("Save Form"));
    }

    void saveDialogChoices_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("asCsv");
        // The dialog is never shown in this row, so no focus arrives and neither choice is
        // checked. OK then passes false, which means HTML.
        QTest::newRow("OK with none selected writes HTML") << "ok" << false << false;
        QTest::newRow("opened afresh, focus selects CSV") << "ok" << true << true;
        QTest::newRow("Enter presses OK") << "enter" << true << true;
        QTest::newRow("Enter on a choice still presses OK") << "html-enter" << true << false;
        QTest::newRow("HTML clicked") << "html" << true << false;
    }
    void saveDialogChoices() {
        QFETCH(QString, action);
        QFETCH(bool, shown);
        QFETCH(bool, asCsv);
        std::vector<bool> calls;
        SaveDialog d([&calls](bool csv) { calls.push_back(csv); });
        if (shown) {
            d.show();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QTRY_VERIFY(d.CsvChoice()->hasFocus());
            QVERIFY(d.CsvChoice()->isChecked());
        }
        if (action == "ok") {
            d.OkButton()->click();
        } else if (action == "enter") {
            QTest::keyClick(&d, Qt::Key_Return);
        } else if (action == "html-enter") {
            QTest::mouseClick(d.HtmlChoice(), Qt::LeftButton);
            QVERIFY(d.HtmlChoice()->hasFocus());
            QTest::keyClick(d.HtmlChoice(), Qt::Key_Return);
            QVERIFY(d.HtmlChoice()->isChecked());
        } else if (action == "html") {
            QTest::mouseClick(d.HtmlChoice(), Qt::LeftButton);
            QVERIFY(!d.CsvChoice()->isChecked());
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        }
        // Comparing the whole list checks two things: the value passed and that the callback ran
        // exactly once.
        QCOMPARE(calls, std::vector<bool>{asCsv});
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // What each window asks an X11 window manager for: the frame comes from its flags
    // and its fixed size or not.
    void framesAndTaskBarButtons_data() {
        using namespace mwm;
        QTest::addColumn<QString>("window");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("functions");
        QTest::addColumn<uint>("decorations");
        QTest::addColumn<bool>("skipTaskbar");
        const uint both = kHintFunctions | kHintDecorations;
        // Only the decorations field is marked as valid, and its value 0 asks for no frame at all.
        // The functions field is left out of the request, so its 0 forbids nothing.
        QTest::newRow("text window: no frame") << "frmText" << kHintDecorations << 0u << 0u << true;
        QTest::newRow("progress window: no frame")
            << "frmProgress" << kHintDecorations << 0u << 0u << true;
        QTest::newRow("search window: a sizing border, no title")
            << "frmText2" << both << (kFuncMove | kFuncResize) << kDecorBorder << true;
        QTest::newRow("save dialog: fixed, titled, no buttons")
            << "frmSave" << both << kFuncMove << (kDecorBorder | kDecorTitle) << true;
        // The one window of the five that keeps its task bar button. Its name is not listed in
        // MakeWindow, which reaches it by the final return.
        QTest::newRow("version window: fixed, titled, a close box")
            << "frmVer" << both << (kFuncMove | kFuncClose)
            << (kDecorBorder | kDecorTitle | kDecorMenu) << false;
    }
    void framesAndTaskBarButtons() {
        QFETCH(QString, window);
        QFETCH(uint, flags);
        QFETCH(uint, functions);
        QFETCH(uint, decorations);
        QFETCH(bool, skipTaskbar);
        const std::unique_ptr<QWidget> w = MakeWindow(window);
        QCOMPARE(w->objectName(), window);
        // setFixedSize() sets the minimum and the maximum to the same size, so equal limits mean
        // that the user cannot resize the window.
        const bool fixed = w->minimumSize() == w->maximumSize();
        // Worked out from the flags and the fixed size alone. The window is never shown, so no
        // window manager has a say in the result.
        const MotifHints hints = MotifHintsFor(w->windowFlags(), fixed);
        QCOMPARE(hints.flags, flags);
        QCOMPARE(hints.functions, functions);
        QCOMPARE(hints.decorations, decorations);
        QCOMPARE(SkipsTaskbar(w.get()), skipTaskbar);
    }

    void motifHintsFollowTheFlags_data() {
        using namespace mwm;
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<uint>("functions");
        QTest::addColumn<uint>("decorations");
        // CustomizeWindowHint is what makes the other hints count. The first row lacks it and gets
        // neither functions nor decorations, though it asks for a minimise button.
        const int custom = Qt::Window | Qt::CustomizeWindowHint;
        QTest::newRow("not customised: the window manager's own frame")
            << int(Qt::Window | Qt::WindowMinimizeButtonHint) << false << 0u << 0u;
        QTest::newRow("titled and sizable with every button")
            << int(custom | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
            << false << (kFuncMove | kFuncResize | kFuncClose | kFuncMinimize | kFuncMaximize)
            << (kDecorBorder | kDecorResizeHandle | kDecorTitle | kDecorMenu | kDecorMinimize |
                kDecorMaximize);
        // The fixed size takes away resizing as well as the maximise button that the flags ask
        // for, leaving a move and a titled border.
        QTest::newRow("a fixed size is never maximised")
            << int(custom | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint) << true << kFuncMove
            << (kDecorBorder | kDecorTitle);
        // Without a title there is no place for buttons, so closing and minimising drop out of the
        // functions too. Resizing stays because the size is not fixed.
        QTest::newRow("captionless: a border alone, even with buttons asked for")
            << int(custom | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) << false
            << (kFuncMove | kFuncResize) << kDecorBorder;
    }
    void motifHintsFollowTheFlags() {
        QFETCH(int, flags);
        QFETCH(bool, fixedSize);
        QFETCH(uint, functions);
        QFETCH(uint, decorations);
        const MotifHints hints = MotifHintsFor(Qt::WindowFlags(flags), fixedSize);
        QCOMPARE(hints.functions, functions);
        QCOMPARE(hints.decorations, decorations);
    }

    // Once, after the next show is on the screen, and not before.
    void whenFramedWaitsForTheNextExposure() {
        QWidget w;
        int calls = 0;
        bool exposedAtCall = false;
        // Registered before the window is shown. windowHandle() is null until the native window
        // exists, so it is tested before isExposed().
        WhenFramed(&w, [&] {
            ++calls;
            exposedAtCall = w.windowHandle() != nullptr && w.windowHandle()->isExposed();
        });
        // Gives a call made too early the chance to run, so that the count of 0 means something.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(calls, 1);
        QVERIFY(exposedAtCall);
        // A second show must not call again. The short wait after it leaves time for a late call
        // to arrive and be counted.
        w.hide();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(20);
        QCOMPARE(calls, 1);
    }

    void cancelNeverCallsOk() {
        int calls = 0;
        SaveDialog d([&calls](bool) { ++calls; });
        // Showing the dialog selects CSV, so Cancel is pressed with a valid choice in place and
        // must still not pass it on.
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        QCOMPARE(calls, 0);
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
};

// Supplies main() with a QApplication and runs the slots. The .moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
