// The table model over RomList, checked by QAbstractItemModelTester through every
// kind of change, and the pieces the list view draws with.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <string_view>

#include "icons.h"
#include "list/columns.h"
#include "list/rom_list.h"
#include "list_views.h"
#include "rom_table_model.h"
#include "shown_text.h"
#include "twips.h"

using namespace zider;
using namespace zider::ui;

namespace {

// Only the fields the tests tell rows apart by are parameters. Sizes are numbers here but are
// compared as text when the list sorts.
RomRecord Record(const std::string& cart, const std::string& cgb, const std::string& path,
                 std::int64_t size = 32768) {
    RomRecord r;
    r.FileSize = size;
    r.CartName = cart;
    r.SGB = "No";
    r.CGB = cgb;
    r.CartType = "ROM ONLY";
    r.CheckSum = "OK(01234)";
    r.FilePath = path;
    return r;
}

// Rows and columns count from 0 here, as in the model, while RomList counts its rows from 1: row 0
// is position 1.
QString Shown(const QAbstractItemModel& m, int row, int column) {
    return m.data(m.index(row, column), Qt::DisplayRole).toString();
}

// times counts pieces, not bytes, so callers divide by the piece's length in UTF-8: three bytes
// for a kanji, two for U+0080. The space is reserved at once because the texts reach ten
// megabytes.
std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A view on the main window's black client, as the ROM list stands there.
struct ViewOnBlack {
    QWidget client;
    // The client is the view's parent and deletes it, so the view needs no delete of its own.
    // client has to be declared first, since it must exist when the view is made.
    RomListView* view = new RomListView(&client);

    // The view keeps using the model, so the tests declare the model before this object, and it is
    // then destroyed after it.
    explicit ViewOnBlack(RomTableModel& model) {
        QPalette black = client.palette();
        black.setColor(QPalette::Window, Qt::black);
        client.setPalette(black);
        // With the client painted black, any part of the view that is left unpainted or takes its
        // colour from the parent shows up as black.
        client.setAutoFillBackground(true);
        view->setModel(&model);
        // The header has no sections until a model is set, so the widths can only be applied after
        // setModel.
        view->ApplyColumnLayout();
        view->setGeometry(0, 0, 300, 150);
        client.resize(300, 150);
    }
};

}  // namespace

// Each test makes its own RomList and a model over it, then changes the list directly. The model
// has to pass each change on to its views, with signals that match what happened to the rows.
class ModelTest : public QObject {
    Q_OBJECT

  private slots:
    void testerStaysQuietThroughEveryChange() {
        RomList list;
        RomTableModel model(list);
        // The tester listens from here to the end of the function and checks the model at its
        // signals. In QtTest mode a broken rule fails the test at once, even where no check is
        // written below.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView view;
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);

        // Each row goes on top, so the order from above is c.gbc, a.gb, b.gb.
        list.InsertTop("b.gb", Record("BBB", "No", "/r/b.gb", 1048576));
        list.InsertTop("a.gb", Record("AAA", "Yes", "/r/a.gb", 262144));
        list.InsertTop("c.gbc", Record("CCC", "No", "/r/c.gbc"));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(Shown(model, 0, 0), QStringLiteral("c.gbc"));
        QCOMPARE(Shown(model, 2, 15), QStringLiteral("/r/b.gb"));

        list.SetName(2, "Alpha");
        QCOMPARE(Shown(model, 1, 0), QStringLiteral("Alpha"));

        // The selected row follows its row through a reorder.
        view.selectionModel()->setCurrentIndex(
            model.index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list.SortByColumn(static_cast<int>(Column::CartName));
        QCOMPARE(Shown(model, 0, 2), QStringLiteral("AAA"));
        QCOMPARE(Shown(model, 1, 2), QStringLiteral("BBB"));
        QCOMPARE(view.currentIndex().row(), 1);
        list.SortByColumn(static_cast<int>(Column::FileSize));
        // Text order, descending after the flip: "32768" > "262144" > "1048576".
        QCOMPARE(Shown(model, 0, 1), QStringLiteral("32768"));
        QCOMPARE(Shown(model, 2, 1), QStringLiteral("1048576"));

        // A row added after a sort still goes on top and not to its sorted place.
        list.InsertTop("d.gb", Record("DDD", "No", "/r/d.gb"));
        QCOMPARE(Shown(model, 0, 0), QStringLiteral("d.gb"));

        // Position 9 is past the four rows, yet one row goes. It must be one of the lower two,
        // since d.gb and c.gbc are both needed below: deleting position 1 takes d.gb, and c.gbc
        // with its 32768 is then on top.
        list.SetSelectedIndex(9);
        list.DeleteSelected();
        QCOMPARE(model.rowCount(), 3);
        list.SetSelectedIndex(1);
        list.DeleteSelected();
        QCOMPARE(Shown(model, 0, 1), QStringLiteral("32768"));

        list.Clear();
        QCOMPARE(model.rowCount(), 0);
        // Sorting with no rows must leave the model fit for the next insert.
        list.SortByColumn(0);
        list.InsertTop("e.gb", Record("EEE", "No", "/r/e.gb"));
        QCOMPARE(model.rowCount(), 1);
    }

    // A title's characters without a glyph are drawn as the side windows draw them,
    // one mark for each, so the list and the text boxes show one title alike.
    void charactersOfATitleWithoutAGlyphAreDrawnAsInTheSideWindows() {
        RomList list;
        RomTableModel model(list);
        // 0x80 and 0x01 in a title decode to control characters; 0xC0 to a katakana.
        list.InsertTop("a.gbc", Record("LIBBET\u0080", "Yes", "/r/a.gbc"));
        list.InsertTop("b.gbc", Record("A\u0001B\uFF80", "Yes", "/r/b.gbc"));
        // 0xA0 and 0xFF decode to private-use characters, which no font draws either.
        list.InsertTop("c.gbc", Record("C\uF8F0D\uF8F3", "Yes", "/r/c.gbc"));
        // A lead byte alone: the decoder's own mark.
        list.InsertTop("d.gb", Record("E\u30FB", "No", "/r/d.gb"));
        // The titles went in at the top one by one, so the first, LIBBET, is now the last row, 3.
        QCOMPARE(Shown(model, 3, 2), QStringLiteral("LIBBET\u30FB"));
        QCOMPARE(Shown(model, 2, 2), QStringLiteral("A\u30FBB\uFF80"));
        QCOMPARE(Shown(model, 1, 2), QStringLiteral("C\u30FBD\u30FB"));
        QCOMPARE(Shown(model, 0, 2), QStringLiteral("E\u30FB"));
        for (int row = 0; row < 4; ++row) {
            const std::string& title = list.Text(row + 1, Column::CartName);
            // The cell is compared with ShownLine's result for the stored title, so list and text
            // boxes cannot drift apart even if the marks change.
            QCOMPARE(Shown(model, row, 2), ShownLine(QString::fromStdString(title)));
        }
        // The marks belong to the drawing only; the list keeps the title's own characters.
        QCOMPARE(list.Text(4, Column::CartName), std::string("LIBBET\u0080"));
    }

    void aCellOfAnyLengthIsDrawnBoundedAndKeptWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shownStart");
        // cut tells whether the shown text must end in the cut mark: false at exactly the bound,
        // true from one character more.
        QTest::addColumn<bool>("cut");
        const std::size_t mb10 = 10 * 1024 * 1024;
        QTest::newRow("ten megabytes of ASCII")
            << QByteArray::fromStdString(Repeat("n", mb10)) << QStringLiteral("nnn") << true;
        QTest::newRow("ten megabytes of kanji")
            << QByteArray::fromStdString(Repeat("\u540d", mb10 / 3)) << QStringLiteral("名名名")
            << true;
        // Drawn as marks, the 0x80s must not let the decoding run to the end of the text.
        QTest::newRow("controls between letters")
            << QByteArray::fromStdString(Repeat("A\u0080", mb10 / 3))
            << QStringLiteral("A\u30FBA\u30FB") << true;
        QTest::newRow("only controls, then a letter")
            << QByteArray::fromStdString(Repeat("\u0080", mb10 / 2) + "Z")
            << QStringLiteral("\u30FB\u30FB") << true;
        QTest::newRow("exactly the bound") << QByteArray::fromStdString(Repeat("b", kShownChars))
                                           << QStringLiteral("bbb") << false;
        QTest::newRow("one past the bound")
            << QByteArray::fromStdString(Repeat("c", kShownChars + 1)) << QStringLiteral("ccc")
            << true;
        // A character outside the BMP across the bound is not split into a lone half.
        QTest::newRow("pair across the bound")
            << QByteArray::fromStdString(Repeat("d", kShownChars - 1) + "\U0001F600" + "e")
            << QStringLiteral("ddd") << true;
    }
    void aCellOfAnyLengthIsDrawnBoundedAndKeptWhole() {
        QFETCH(QByteArray, text);
        QFETCH(QString, shownStart);
        QFETCH(bool, cut);
        RomList list;
        RomTableModel model(list);
        const std::string whole = text.toStdString();
        list.InsertTop("a.gb", Record("TITLE", "No", "/r/a.gb"));
        list.SetName(1, whole);
        // The tool tip is bounded as well, since laying out ten megabytes there would be as slow
        // as in the cell.
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            const QString shown = model.data(model.index(0, 0), role).toString();
            // The one character beyond the bound is the cut mark.
            QVERIFY(shown.size() <= kShownChars + 1);
            QVERIFY(shown.startsWith(shownStart));
            QCOMPARE(shown.endsWith(QChar(kCutMark)), cut);
            const QString body = cut ? shown.chopped(1) : shown;
            // The mark is taken off first so that the last character of the text itself is looked
            // at. In the pair row the emoji needs two UTF-16 units, the first of which is just at
            // the bound; a cut there would leave half a character.
            QVERIFY(body.isEmpty() || !body.back().isHighSurrogate());
            QVERIFY(std::none_of(shown.begin(), shown.end(),
                                 [](QChar c) { return HasNoGlyph(c.unicode()); }));
        }
        // Only the drawn text is cut; the name in the list keeps its full length.
        QCOMPARE(list.Name(1), whole);
        // Drawn once, quickly now; before, every repaint of such a row took seconds.
        ViewOnBlack black(model);
        QVERIFY(!black.client.grab().isNull());
    }

    void theCornerBetweenTheScrollBarsIsNotBlack() {
        RomList list;
        RomTableModel model(list);
        // Thirty rows are more than 150 pixels hold, and the first two columns, 200 and 60 wide,
        // with the third, 108, are more than 300, so both scroll bars appear.
        for (int i = 0; i < 30; ++i) {
            list.InsertTop("r.gb", Record("R", "No", "/r/" + std::to_string(i) + ".gb"));
        }
        ViewOnBlack black(model);
        black.client.show();
        QVERIFY(QTest::qWaitForWindowExposed(&black.client));
        const QScrollBar* across = black.view->horizontalScrollBar();
        const QScrollBar* down = black.view->verticalScrollBar();
        QVERIFY(across->isVisible() && down->isVisible());
        // The corner is the square that neither bar covers. Its x is taken from the middle of the
        // upright bar and its y from the middle of the lower one, both mapped to the view because
        // the bars are not placed directly in its coordinates.
        const QPoint corner(down->mapTo(black.view, QPoint(down->width() / 2, 0)).x(),
                            across->mapTo(black.view, QPoint(0, across->height() / 2)).y());
        const QImage drawn = black.view->grab().toImage();
        // The expected colour is the application's, as the view's own palette could have taken the
        // black from its parent.
        QCOMPARE(QColor(drawn.pixel(corner)), QApplication::palette().color(QPalette::Window));
    }

    void noRowButTheSelectedOneIsTintedAfterASort() {
        RomList list;
        RomTableModel model(list);
        // Inserted in this order the rows stand as CCC, AAA, BBB, so the sort moves CCC from row 0
        // to row 2.
        for (const char* cart : {"BBB", "AAA", "CCC"}) {
            list.InsertTop(std::string(cart) + ".gb",
                           Record(cart, "No", std::string("/r/") + cart + ".gb"));
        }
        ViewOnBlack black(model);
        black.client.show();
        QVERIFY(QTest::qWaitForWindowActive(&black.client));
        // Gaining the focus from the keyboard, the list makes its first row current
        // without selecting it; the sort then moves that row down.
        black.view->setFocus(Qt::TabFocusReason);
        QVERIFY(black.view->currentIndex().isValid());
        QVERIFY(!black.view->selectionModel()->hasSelection());
        list.SortByColumn(static_cast<int>(Column::CartName));
        const QImage afterSort = black.view->grab().toImage();
        // Only the current index is taken away; NoUpdate leaves the selection alone. If the two
        // pictures are the same, the current row had no tint of its own after the sort.
        black.view->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        QCOMPARE(afterSort, black.view->grab().toImage());

        // The selected row keeps its highlight through a sort.
        black.view->selectionModel()->setCurrentIndex(
            model.index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list.SortByColumn(static_cast<int>(Column::CartName));
        QCOMPARE(Shown(model, 0, 2), QStringLiteral("CCC"));
        QVERIFY(black.view->selectionModel()->isRowSelected(0, {}));
    }

    void headersAlignmentsAndIconsComeFromTheColumnTable() {
        RomList list;
        RomTableModel model(list);
        // y.gbc is inserted last and so is row 0, with x.gb in row 1; the two icons below are read
        // in that order.
        list.InsertTop("x.gb", Record("X", "No", "/x.gb"));
        list.InsertTop("y.gbc", Record("Y", "Yes", "/y.gbc"));
        // The seventeen columns the list was designed with, the hashes after FilePath
        // and the DAT verdict after them.
        QCOMPARE(model.columnCount(), 21);
        for (int c = 0; c < kColumnCount; ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     QString::fromUtf8(kColumns[c].title.data(), kColumns[c].title.size()));
        }
        // The loop above takes its titles from the table itself and would accept a reordered one.
        // These literal checks hold the places of the later columns fixed.
        QCOMPARE(model.headerData(15, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("FilePath"));
        QCOMPARE(model.headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("CRC32"));
        QCOMPARE(model.headerData(17, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("SHA1"));
        QCOMPARE(model.headerData(18, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("DatName"));
        QCOMPARE(model.headerData(19, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("DatCheck"));
        QCOMPARE(model.headerData(20, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
        const auto align = [&](int c) {
            // The model may add a vertical alignment, so only the horizontal part is compared.
            return model.data(model.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                   Qt::AlignHorizontal_Mask;
        };
        constexpr Qt::Alignment L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
        const Qt::Alignment expected[] = {L, R, L, C, C, C, C, C, C, L, C,
                                          L, C, C, L, L, C, L, L, C, L};
        QCOMPARE(std::size(expected), std::size_t{kColumnCount});
        for (int c = 0; c < kColumnCount; ++c) {
            QCOMPARE(align(c), expected[c]);
        }

        const QIcon gb = model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>();
        const QIcon gb1 = model.data(model.index(1, 0), Qt::DecorationRole).value<QIcon>();
        QVERIFY(!gb.isNull());
        QVERIFY(!gb1.isNull());
        // Only the first column carries an icon.
        QVERIFY(model.data(model.index(0, 1), Qt::DecorationRole).isNull());
        const QImage a = gb.pixmap(16, 16).toImage();
        const QImage b = gb1.pixmap(16, 16).toImage();
        QCOMPARE(a.size(), QSize(16, 16));
        // One row has CGB "No" and the other "Yes", and they must be told apart by their pictures.
        QVERIFY(a != b);
        // A system name without a picture gives a null icon, not some other system's.
        QVERIFY(SystemIcon("NGP").isNull());
    }

    void columnWidthsAreTheTwipsTable() {
        // There are 15 twips to the pixel, and the result is rounded to the nearest: 1075 / 15 =
        // 71.67 gives 72, and 2000 / 15 = 133.3 gives 133. Negative values are converted too.
        QCOMPARE(Px(3000), 200);
        QCOMPARE(Px(1075), 72);
        QCOMPARE(Px(2000), 133);
        QCOMPARE(Px(5000), 333);
        QCOMPARE(Px(-255), -17);
        RomList list;
        RomTableModel model(list);
        RomListView view;
        view.setModel(&model);
        view.ApplyColumnLayout();
        // One width for each column in table order; the fixed array size refuses more entries than
        // there are columns, but a missing one would become 0 and fail below.
        const int expected[kColumnCount] = {200, 60, 108, 30, 30,  174, 60,  60,  54, 133, 36,
                                            60,  72, 54,  66, 333, 73,  293, 200, 60, 96};
        for (int c = 0; c < kColumnCount; ++c) {
            QCOMPARE(view.horizontalHeader()->sectionSize(c), expected[c]);
        }
        QVERIFY(!view.verticalHeader()->isVisible());
        QVERIFY(!view.showGrid());
        // Qt's own sorting by header click stays off, because the list does the sorting and a
        // second sort would come on top of it.
        QVERIFY(!view.isSortingEnabled());
        QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    }
};

QTEST_MAIN(ModelTest)
#include "tst_model.moc"
