// The collection window on its own: a new text that leaves the reader where they
// were, rows wrapped under their line's text, Esc and copying; and the rule that
// places it beside the search window.
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <functional>

#include "collection_window.h"
#include "main_fixture.h"
#include "search_window.h"
#include "window_manager.h"

using namespace zider::ui;
using namespace zider::ui::test;

namespace {

QString Game(int i) {
    return QStringLiteral("  Game %1 (Japan)").arg(i, 3, 10, QLatin1Char('0'));
}

// A heading and its missing games, as the main window writes them.
QStringList Lines(int games) {
    QStringList lines{QStringLiteral("Nintendo - Game Boy (a.dat)  0/%1").arg(games)};
    for (int i = 0; i < games; ++i) {
        lines.append(Game(i));
    }
    return lines;
}

QString Joined(const QStringList& lines) {
    return lines.join(QStringLiteral("\r\n"));
}

// The first column of the line that is drawn on a row below the line's first.
int SecondRowStart(const LineView* box, int line) {
    const qreal first = box->CharRect({line, 0}).y();
    for (int column = 1; column <= box->Lines()[line].size(); ++column) {
        if (box->CharRect({line, column}).y() > first) {
            return column;
        }
    }
    return -1;
}

using Edit = std::function<void(QStringList&)>;

qint64 Covered(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64{both.width()} * both.height();
}

}  // namespace

Q_DECLARE_METATYPE(Edit)

class CollectionTest : public QObject {
    Q_OBJECT

  private slots:
    // The reader looks at line 100 and has selected part of line 110: the lines that
    // are still there stay where they were seen.
    void aNewTextKeepsTheViewAndTheSelectionWhereItStillHoldsThem_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("viewKept");
        QTest::addColumn<bool>("selectionKept");
        QTest::newRow("the same text") << Edit([](QStringList&) {}) << true << true;
        QTest::newRow("a game found above, the heading counts it") << Edit([](QStringList& l) {
            l.removeAt(20);
            l[0] = QStringLiteral("Nintendo - Game Boy (a.dat)  1/300");
        }) << true << true;
        QTest::newRow("a game lost above")
            << Edit([](QStringList& l) { l.insert(5, QStringLiteral("  Lost Game")); }) << true
            << true;
        QTest::newRow("a change below")
            << Edit([](QStringList& l) { l.removeAt(250); }) << true << true;
        QTest::newRow("the selected game found, the top one too") << Edit([](QStringList& l) {
            l.removeAt(110);
            l.removeAt(100);
        }) << false << false;
    }
    void aNewTextKeepsTheViewAndTheSelectionWhereItStillHoldsThem() {
        QFETCH(Edit, edit);
        QFETCH(bool, viewKept);
        QFETCH(bool, selectionKept);
        CollectionWindow w;
        w.resize(242, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList lines = Lines(300);
        w.SetText(Joined(lines));
        LineView* box = w.TextBox();
        box->Select({110, 2}, {110, 10});
        box->SetTopLine(100);
        QCOMPARE(box->TopLine(), 100);
        const QString selected = box->SelectedText();
        QCOMPARE(selected, Game(109).mid(2, 8));

        edit(lines);
        w.SetText(Joined(lines));
        QCOMPARE(w.Text(), lines.join(QLatin1Char('\n')));
        if (viewKept) {
            QCOMPARE(box->Lines()[box->TopLine()], Game(99));
        } else {
            QCOMPARE(box->TopLine(), 100);
        }
        QCOMPARE(box->SelectedText(), selectionKept ? selected : QString());
        if (selectionKept) {
            QCOMPARE(box->Lines()[box->Anchor().line], Game(109));
        }
    }

    // A wrapped row starts under the text of the line it continues: a game's under the
    // game's name, a heading's at the heading's column.
    // The text comes before the window is first shown, as F6 gives it: it opens at
    // its first line.
    void aTextGivenBeforeTheFirstShowOpensAtItsTop() {
        CollectionWindow w;
        w.resize(242, 300);
        w.SetText(Joined(Lines(300)));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.TextBox()->TopLine(), 0);
        QCOMPARE(w.TextBox()->verticalScrollBar()->value(), 0);
    }

    void wrappedRowsStartUnderTheirLinesText() {
        CollectionWindow w;
        w.resize(200, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString heading = QStringLiteral("Nintendo - Game Boy Color - Parent-Clone (a.dat)");
        const QString game = QStringLiteral(
            "  Pocket Monsters - Crystal Version (Japan) (Rev 1) (SGB Enhanced) (GB Compatible)");
        const QString table = QStringLiteral("\t1/2\t30/40\t0\t") + heading;
        w.SetText(Joined({heading, game, table}));
        const LineView* box = w.TextBox();
        const int lastCell = static_cast<int>(table.lastIndexOf(QLatin1Char('\t'))) + 1;
        for (const auto& [number, column] :
             {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, lastCell}}) {
            QTRY_VERIFY(box->RowsOf(number) > 1);
            const int second = SecondRowStart(box, number);
            QVERIFY(second > column);
            QCOMPARE(box->CharRect({number, second}).x(), box->CharRect({number, column}).x());
        }
        QVERIFY(box->CharRect({1, 2}).x() > box->CharRect({1, 0}).x());
    }

    // The table's lines share their columns whatever their cells hold, double-width
    // characters included: the counts stand against their column's right edge, the
    // names start at one left edge.
    void tableLinesShareTheirColumns() {
        CollectionWindow w;
        w.resize(700, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList lines = {QStringLiteral("\t所持ゲーム\t所持ROM\t不良コピー\tDAT"),
                                   QStringLiteral("\t1/2\t1/2\t0\tA (a.dat)"),
                                   QStringLiteral("\t12345/67890\t9/9\t1234\t任天堂 (b.dat)"),
                                   QStringLiteral("\t0/0\t0/0\t0\t游戏 (c.dat)")};
        w.SetText(Joined(lines));
        const LineView* box = w.TextBox();
        QTRY_VERIFY(box->RowsOf(0) == 1);
        // Each cell's end after each tab: the place before the next tab, or the line's end.
        const auto ends = [&](int line) {
            QList<qreal> xs;
            const QString& text = lines[line];
            for (qsizetype at = text.indexOf(QLatin1Char('\t'), 1); at >= 0;
                 at = text.indexOf(QLatin1Char('\t'), at + 1)) {
                xs.append(box->CharRect({line, static_cast<int>(at)}).x());
            }
            xs.append(box->CharRect({line, static_cast<int>(text.lastIndexOf('\t')) + 1}).x());
            return xs;
        };
        const QList<qreal> first = ends(0);
        QCOMPARE(first.size(), 4);
        for (int line = 1; line < lines.size(); ++line) {
            QCOMPARE(box->RowsOf(line), 1);
            const QList<qreal> xs = ends(line);
            for (int c = 0; c < 3; ++c) {
                QVERIFY2(qAbs(xs[c] - first[c]) < 0.5,
                         qPrintable(QStringLiteral("line %1 cell %2").arg(line).arg(c)));
            }
            QVERIFY(qAbs(xs[3] - first[3]) < 0.5);
        }
        // The columns in their order, the widest count within its own.
        QVERIFY(first[0] < first[1] && first[1] < first[2] && first[2] < first[3]);
        QVERIFY(box->CharRect({2, 1}).x() > 0);
    }

    // A drag selects from the press to the release, across lines; the copy is the
    // whole lines' text, a table line's tabs included.
    void aDragSelectsAndTheCopyHoldsTheWholeLines() {
        CollectionWindow w;
        w.resize(600, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList lines = {QStringLiteral("\t1/2\t3/4\t0\tSet (a.dat)"), Game(1), Game(2)};
        w.SetText(Joined(lines));
        LineView* box = w.TextBox();
        // At the view's left edge: before the line's tab, which the first count fills.
        const QPoint from(0, box->CharRect({0, 0}).center().toPoint().y());
        const QPoint to = box->CharRect({2, 6}).center().toPoint();
        QTest::mousePress(box->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(box->viewport(), to);
        QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(box->Anchor(), (LineView::Place{0, 0}));
        QCOMPARE(box->Position(), (LineView::Place{2, 6}));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 lines[0] + QLatin1Char('\n') + lines[1] + QLatin1Char('\n') + Game(2).left(6));
        // Shift and the arrows move the selection's end; a plain key leaves it.
        QTest::keyClick(box, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(box->Position(), (LineView::Place{1, 6}));
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(box->SelectedText(), lines[0] + QLatin1Char('\n') + Game(1).left(7));
        // Ctrl+End and Ctrl+Home go to the text's ends and leave the selection.
        w.SetText(Joined(Lines(300)));
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(box->TopLine(), box->verticalScrollBar()->maximum());
        QVERIFY(box->TopLine() > 250);
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(box->TopLine(), 0);
    }

    // Esc is the window manager's close: the window is hidden, its text kept.
    void escClosesAsTheWindowManagerDoes() {
        CollectionWindow w;
        QSignalSpy refused(&w, &SearchWindow::CloseRefused);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.SetText(Joined(Lines(3)));
        for (QWidget* target :
             {static_cast<QWidget*>(w.TextBox()), static_cast<QWidget*>(w.FixDatButton()),
              static_cast<QWidget*>(w.ReportButton())}) {
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
        }
        QCOMPARE(refused.count(), 3);
        QCOMPARE(w.Text(), Lines(3).join(QLatin1Char('\n')));
    }

    void copiesTheWholeLines() {
        CollectionWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList lines = {QStringLiteral("Set (a.dat)  0/1"),
                                   QStringLiteral("  ") + QString(5000, QLatin1Char('n'))};
        w.SetText(Joined(lines));
        QCOMPARE(w.TextBox()->Lines().size(), 2);
        QTest::keyClick(w.TextBox(), Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(w.TextBox(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));
    }

    // The search window stands right of the main window; the collection window goes
    // right of it where the screen has room, else where it covers least, never over it.
    void placedBesideWithoutCoveringIt_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("beside");
        QTest::addColumn<QRect>("other");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<bool>("first");
        QTest::newRow("room on the right") << QRect(0, 0, 1920, 1200) << QRect(605, 342, 246, 421)
                                           << QRect(51, 342, 546, 420) << QSize(246, 421) << true;
        QTest::newRow("a netbook: beside the main window, left of it")
            << QRect(0, 0, 1024, 600) << QRect(596, 160, 246, 440) << QRect(51, 180, 546, 420)
            << QSize(246, 440) << false;
        QTest::newRow("a second screen's area")
            << QRect(1920, 0, 1024, 768) << QRect(2700, 100, 246, 400) << QRect(2000, 100, 690, 400)
            << QSize(246, 400) << false;
        QTest::newRow("no room anywhere: over the main window, not the search window")
            << QRect(0, 0, 640, 480) << QRect(300, 0, 246, 480) << QRect(0, 20, 300, 460)
            << QSize(246, 480) << false;
        QTest::newRow("larger than the screen")
            << QRect(0, 0, 640, 480) << QRect(0, 0, 246, 480) << QRect(0, 0, 640, 480)
            << QSize(800, 600) << false;
    }
    void placedBesideWithoutCoveringIt() {
        QFETCH(QRect, area);
        QFETCH(QRect, beside);
        QFETCH(QRect, other);
        QFETCH(QSize, frame);
        QFETCH(bool, first);
        const QPoint at = PlaceBeside(frame, beside, other, area);
        const QRect placed(at, frame);
        if (first) {
            QCOMPARE(at, QPoint(beside.right() + 1, beside.top()));
            return;
        }
        if (frame.width() > area.width() || frame.height() > area.height()) {
            QCOMPARE(at, area.topLeft());
            return;
        }
        QVERIFY(area.contains(placed));
        // No place on the area, tried every 2 pixels, covers less.
        qint64 leastBeside = -1;
        qint64 leastOther = 0;
        for (int x = area.left(); x + frame.width() <= area.left() + area.width(); x += 2) {
            for (int y = area.top(); y + frame.height() <= area.top() + area.height(); y += 2) {
                const QRect r(QPoint(x, y), frame);
                const qint64 b = Covered(r, beside);
                const qint64 o = Covered(r, other);
                if (leastBeside < 0 || b < leastBeside || (b == leastBeside && o < leastOther)) {
                    leastBeside = b;
                    leastOther = o;
                }
            }
        }
        QCOMPARE(Covered(placed, beside), leastBeside);
        QVERIFY2(
            Covered(placed, other) <= leastOther,
            qPrintable(QStringLiteral("%1 over %2").arg(Covered(placed, other)).arg(leastOther)));
    }

    // Shown by the main window, in either order, on the large screen and (as
    // ui_small_screen) on a netbook's: beside the search window and never over it.
    void theCollectionWindowStandsBesideTheSearchWindowNeverOverIt_data() {
        QTest::addColumn<bool>("searchFirst");
        QTest::newRow("search window first") << true;
        QTest::newRow("collection window first") << false;
    }
    void theCollectionWindowStandsBesideTheSearchWindowNeverOverIt() {
        QFETCH(bool, searchFirst);
        MainFixture f;
        MainWindow& w = f.Make();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (const bool search : {searchFirst, !searchFirst}) {
            QTest::keyClick(&w, search ? Qt::Key_F8 : Qt::Key_F6);
        }
        SearchWindow* search = w.SearchWin();
        CollectionWindow* collection = w.CollectionWin();
        QVERIFY(QTest::qWaitForWindowExposed(search));
        QVERIFY(QTest::qWaitForWindowExposed(collection));
        // Once both are framed and placed by their frames.
        QTRY_COMPARE(collection->frameGeometry().height(), search->frameGeometry().height());
        QTRY_VERIFY(!collection->frameGeometry().intersects(search->frameGeometry()));
        QVERIFY(area.contains(collection->frameGeometry()));
        const QRect beside = search->frameGeometry();
        const QSize frame = collection->frameGeometry().size();
        if (area.contains(QRect(beside.topRight() + QPoint(1, 0), frame))) {
            QCOMPARE(collection->frameGeometry().topLeft(), beside.topRight() + QPoint(1, 0));
        }
        // It covers no more of the main window than any place on the screen that leaves
        // the search window clear, tried every 4 pixels.
        qint64 least = -1;
        for (int x = area.left(); x + frame.width() <= area.left() + area.width(); x += 4) {
            for (int y = area.top(); y + frame.height() <= area.top() + area.height(); y += 4) {
                const QRect r(QPoint(x, y), frame);
                const qint64 covered = Covered(r, w.frameGeometry());
                if (!r.intersects(beside) && (least < 0 || covered < least)) {
                    least = covered;
                }
            }
        }
        QVERIFY(Covered(collection->frameGeometry(), w.frameGeometry()) <= least);
    }
};

QTEST_MAIN(CollectionTest)
#include "tst_collection.moc"
