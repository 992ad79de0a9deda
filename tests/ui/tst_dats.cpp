// What the main window makes of the DAT files in its folder "dat": the verdict on
// each new row and its mark, the search's extra line, the version window's list,
// the box for a file that cannot be read, and the reload command.
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <optional>
#include <variant>

#include "collection_window.h"
#include "files/read_path.h"
#include "icons.h"
#include "main_fixture.h"
#include "rom_table_model.h"
#include "search_window.h"
#include "shown_text.h"
#include "support/archive_writer.h"
#include "version_window.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

// A ROM file of the test and the checksums of its bytes as hex text. Both checksums are empty
// strings when the file could not be read as a ROM, while the path is filled in regardless.
struct Hashed {
    QString path;
    std::string crc;
    std::string sha1;
};

// Writes the file and reads it back through the program's own reader, so the checksums put into
// the DATs are those the main window will work out at a drop. A different title and fill give each
// ROM its own bytes and so its own CRC.
Hashed WriteRom(const QString& path, const QByteArray& title, std::uint8_t fill) {
    WriteFile(path, SyntheticRom(title, 0x00, fill));
    const RomReadResult r = ReadRomFile(path.toStdString(), ReadOptions{true});
    const auto* record = std::get_if<RomRecord>(&r);
    return {path, record ? HexCrc32(*record) : "", record ? HexSha1(*record) : ""};
}

// Copies the text byte for byte into the unsigned vector that an archive entry takes. The length
// comes from the array and not from a terminating null.
std::vector<std::uint8_t> Bytes(const QByteArray& text) {
    return {text.begin(), text.end()};
}

// The icon in column 0 as a 16 by 16 image. QIcon has no comparison of its own, while two QImages
// compare by their pixels. The row counts from 0, as in Qt models, while RomList counts from 1:
// list row 2 is row 1 here.
QImage IconImage(const RomTableModel& model, int row) {
    return model.data(model.index(row, 0), Qt::DecorationRole)
        .value<QIcon>()
        .pixmap(16, 16)
        .toImage();
}

// The version window's DAT entries, or "<none>" when it shows none; and its size.
QString VersionDats(MainWindow& w, QSize* size) {
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* v = qobject_cast<VersionWindow*>(QApplication::activeModalWidget());
        if (v != nullptr) {
            shown = v->DatLabel() != nullptr ? v->DatEntries().join(QLatin1Char('\n'))
                                             : QStringLiteral("<none>");
            *size = v->size();
            // Ends the modal loop, so that HelpApp() can return. Text and size are taken before
            // this, while the window is still open.
            v->reject();
        }
    });
    w.HelpApp();
    return shown;
}

// Selects the row at position (1: the top) by a click and deletes it by its key.
void ClickRowAndDelete(MainWindow& w, int position) {
    // The view's rows count from 0, hence position - 1. The click goes to the viewport because
    // that is the widget of an item view that takes the mouse, and visualRect() gives its
    // coordinates. The key goes to the main window.
    RomListView* v = w.RomView();
    const QRect r = v->visualRect(v->model()->index(position - 1, 1));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QTest::keyClick(&w, Qt::Key_Delete);
}

}  // namespace

// Qt Test runs each private slot as a test of its own, with init() before and cleanup() after it.
// A slot ending in "_data" supplies the rows for the test of the same name, which then runs once
// per row. The helpers above the slots section are not run as tests.
class DatsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    // Written again by init() for each test. Their bytes differ, so a DAT entry with the CRC of
    // one does not fit the others.
    Hashed good, claimed, stranger;

    // Makes the folder "dat" if needed; mkpath() also succeeds when it is there, so several DATs
    // can be written in turn. A failing QVERIFY leaves only this helper: the test is marked as
    // failed but goes on in the caller.
    void WriteDat(const QString& name, const QByteArray& text) {
        QVERIFY(QDir(f->dir.path()).mkpath(QStringLiteral("dat")));
        QVERIFY(WriteFile(f->Path(QStringLiteral("dat/") + name), text));
    }
    // One game in the clrmamepro text format. The CRC is given apart from the ROM so that an entry
    // can carry the file name of one ROM and the checksum of another, which is how the first test
    // gets its BAD row.
    QByteArray Entry(const char* game, const Hashed& rom, const std::string& crc) const {
        return QByteArray("game ( name \"") + game + "\" rom ( name \"" +
               QFileInfo(rom.path).fileName().toUtf8() + "\" size 32768 crc " +
               QByteArray::fromStdString(crc) + " ) )\n";
    }

  private slots:
    // A new fixture for each test, so DATs, message boxes and list rows of one test do not reach
    // the next. The ROMs are written before any window exists, since each test calls Make() itself
    // once its folder is ready.
    void init() {
        f = std::make_unique<MainFixture>();
        good = WriteRom(f->Path("good.gb"), "GOOD", 1);
        claimed = WriteRom(f->Path("claimed.gb"), "CLAIMED", 2);
        stranger = WriteRom(f->Path("stranger.gb"), "STRANGER", 3);
    }
    // Runs after a failed test too, so the fixture is gone before the next init().
    void cleanup() { f.reset(); }

    void rowsAreJudgedMarkedCountedAndListed() {
        // The second entry has the file name claimed.gb but the CRC of good.gb: the DAT knows the
        // name and not the bytes, which is judged BAD. The ROM stranger.gb is in no entry by name
        // or CRC and comes out as UnKnown.
        WriteDat("set.dat", Entry("Good Game (World)", good, good.crc) +
                                Entry("Claimed Game", claimed, good.crc));
        WriteDat("more.xml",
                 "<datafile><game name=\"Other\"><rom name=\"x.gb\" size=\"1\" "
                 "crc=\"00000001\"/></game></datafile>");
        MainWindow& w = f->Make();
        // New rows go in at the top, so the last path given becomes row 1: good.gb is 1,
        // claimed.gb 2 and stranger.gb 3.
        w.ImportPaths({ToStdPath(stranger.path), ToStdPath(claimed.path), ToStdPath(good.path)});
        QVERIFY(f->prompter.boxes.empty());

        const RomList& list = w.List();
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.Name(1), std::string("good.gb"));
        QCOMPARE(list.Text(1, Column::DatName), std::string("Good Game (World)"));
        QCOMPARE(list.Text(1, Column::DatCheck), std::string("OK"));
        QCOMPARE(list.Text(2, Column::DatCheck), std::string("BAD"));
        QCOMPARE(list.Text(3, Column::DatCheck), std::string("UnKnown"));

        // A mark for OK and BAD, none for UnKnown; the cartridge stays underneath.
        const QImage plain = SystemIcon("GB1").pixmap(16, 16).toImage();
        // Model rows 0, 1 and 2 are list rows 1, 2 and 3: OK, BAD and UnKnown. The first two must
        // differ from the plain icon and from each other, so one shared mark for both would fail.
        QVERIFY(IconImage(*w.Model(), 0) != plain);
        QVERIFY(IconImage(*w.Model(), 1) != plain);
        QVERIFY(IconImage(*w.Model(), 0) != IconImage(*w.Model(), 1));
        QCOMPARE(IconImage(*w.Model(), 2), plain);
        // A pixel that the mark does not cover. Were the icon replaced instead of drawn over, this
        // would be the check to tell.
        QCOMPARE(IconImage(*w.Model(), 0).pixel(3, 3), plain.pixel(3, 3));

        // No search term is entered, and all three rows are found. The count of rows missing from
        // the DATs follows as a line of its own.
        w.SearchNot();
        w.SearchWin()->SearchButton()->click();
        // The BAD row as well as the UnKnown one: the DATs know neither's bytes.
        QVERIFY(w.SearchWin()->Text().endsWith(QStringLiteral("\n\n3個検出\nDATに無いもの: 2個")));

        QSize size;
        // Listed by file name, not in the order of writing: more.xml comes before set.dat. The
        // figure is the number of games, two for set.dat.
        QCOMPARE(VersionDats(w, &size), QStringLiteral("more.xml (1件)\nset.dat (2件)"));
        QCOMPARE(size.width(), 233);
    }

    void withoutDatsEverythingIsAsBefore() {
        MainWindow& w = f->Make();
        w.ImportPaths({ToStdPath(good.path)});
        // With no DAT loaded the verdict is empty, not "UnKnown": that word is for a ROM that was
        // looked up and not found.
        QCOMPARE(w.List().Text(1, Column::DatCheck), std::string());
        QCOMPARE(IconImage(*w.Model(), 0), SystemIcon("GB1").pixmap(16, 16).toImage());
        w.SearchNot();
        w.SearchWin()->SearchButton()->click();
        // Compares the end of the text, so an extra line about the DATs after the count would make
        // this fail.
        QVERIFY(w.SearchWin()->Text().endsWith(QStringLiteral("\n\n1個検出")));
        QSize size;
        QCOMPARE(VersionDats(w, &size), QStringLiteral("<none>"));
        QCOMPARE(size.width(), 233);
    }

    // Where gb.dat, the DATs and what the program writes are: the folder whole, above
    // the DATs, however long its name.
    void theVersionWindowNamesTheProgramFolder_data() {
        QTest::addColumn<QString>("under");  // the program folder, under the test's own
        QTest::addColumn<bool>("missing");
        QTest::newRow("portable") << QString() << false;
        // 12 times the 11 characters of "collection/" make 132 more characters of path, too much
        // for one row of a window 233 pixels wide.
        QTest::newRow("a deep folder") << QStringLiteral("collection/").repeated(12) << false;
        QTest::newRow("installed, without a data folder") << QString() << true;
    }
    void theVersionWindowNamesTheProgramFolder() {
        QFETCH(QString, under);
        QFETCH(bool, missing);
        const QString folder = f->Path(under);
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/dat")));
        QVERIFY(WriteFile(folder + QStringLiteral("/dat/a.dat"), Entry("Good", good, good.crc)));
        // Set before the window is made. The folder and its DAT are on disk in this case too, so
        // the message tested below comes from this flag and not from a directory that is absent.
        f->folderMissing = missing;
        MainWindow& w = f->Make(folder);
        // Plain copies of what the window shows, taken while it is open. The checks wait until
        // HelpApp() has returned: a QVERIFY failing inside the lambda would leave it before
        // reject(), and the modal window would stay open.
        struct Seen {
            QStringList entries;
            QString rows;
            QRect label;
            QRect dats;
            QRect title;
            int buttonTop = 0;
            int width = 0;
        };
        // Stays empty if the version window or its folder label does not turn up, so that case
        // fails by itself and is not mistaken for a window with zero geometry.
        std::optional<Seen> seen;
        QTimer::singleShot(0, [&] {
            if (auto* v = qobject_cast<VersionWindow*>(QApplication::activeModalWidget())) {
                if (const QLabel* label = v->FolderLabel()) {
                    // The values must stand in the order of the members of Seen, as this is
                    // aggregate initialization. Without a DAT label its place is taken by a null
                    // rectangle.
                    seen = Seen{v->FolderEntries(),
                                label->text(),
                                label->geometry(),
                                v->DatLabel() != nullptr ? v->DatLabel()->geometry() : QRect(),
                                v->TitleLabel()->geometry(),
                                v->CloseButton()->geometry().top(),
                                v->width()};
                }
                v->reject();
            }
        });
        w.HelpApp();
        QVERIFY(seen.has_value());
        if (missing) {
            QCOMPARE(
                seen->entries,
                QStringList{QStringLiteral(
                    "ユーザーのデータフォルダが見つからないため、ファイルは読み書きしません。")});
        } else {
            QCOMPARE(
                seen->entries,
                QStringList({QStringLiteral("gb.dat、datフォルダ、list.txt、fixdatフォルダは次の"
                                            "フォルダに置かれます。"),
                             QDir::toNativeSeparators(folder)}));
            // Wrapped, each row after an entry's first indented by two blanks: whole.
            QString joined = seen->rows;
            // Undoes the wrapping: "abc\n  def" becomes "abcdef" again. A line break between two
            // entries has no two blanks after it and stays, so the entries do not run together.
            joined.replace(QStringLiteral("\n  "), QString());
            QVERIFY2(joined.contains(QDir::toNativeSeparators(folder)), qPrintable(seen->rows));
            QVERIFY(!seen->rows.contains(QChar(kCutMark)));
            // The DATs waiting, below the folder; the button below both.
            QVERIFY(seen->dats.top() >= seen->label.bottom());
            QVERIFY(seen->buttonTop > seen->dats.bottom());
        }
        // These last checks hold for all the data rows, with or without a data folder: title,
        // folder text and button from top to bottom, and the same width however long the path is.
        QVERIFY(seen->label.top() > seen->title.bottom());
        QVERIFY(seen->buttonTop > seen->label.bottom());
        QCOMPARE(seen->width, 233);
    }

    // Each DAT by its own name where it gives one, its file beside it; a member of a
    // packed DAT by the pack's name and its own.
    void theVersionWindowNamesEachDatByItsOwnName() {
        WriteDat("a.xml",
                 "<datafile><header><name>Nintendo - Game Boy</name></header>"
                 "<game name=\"G\"><rom name=\"g.gb\" size=\"1\" crc=\"00000001\"/></game>"
                 "</datafile>");
        WriteDat("b.dat",
                 "clrmamepro ( name \"Homebrew - Game Boy\" )\n" + Entry("Good", good, good.crc));
        // A software list has both a short name and a description. The window is to show the
        // description, "Nintendo Game Boy cartridges", and not "gameboy".
        WriteDat("c.xml",
                 "<softwarelist name=\"gameboy\" description=\"Nintendo Game Boy cartridges\">"
                 "<software name=\"s\"><description>S</description><part name=\"cart\" "
                 "interface=\"gameboy_cart\"><dataarea name=\"rom\" size=\"1\"><rom "
                 "name=\"s.gb\" size=\"1\" crc=\"00000002\"/></dataarea></part></software>"
                 "</softwarelist>");
        // No header, so no name of its own: the line is the file name and the count, "d.dat (1件)",
        // where a named DAT has its file inside the brackets, as in "(b.dat, 1件)".
        WriteDat("d.dat", Entry("Plain", claimed, claimed.crc));
        zider::test::WriteArchive(
            ToStdPath(f->Path("dat/e.zip")), zider::test::ArchiveKind::ZipDeflated,
            {{"inner.dat", Bytes(Entry("Packed", stranger, stranger.crc)), false}});
        MainWindow& w = f->Make();
        // The drop is what loads the DATs. Before it the window could only list the file names
        // waiting, without names of their own or counts.
        w.ImportPaths({ToStdPath(good.path)});
        QVERIFY(f->prompter.boxes.empty());
        QSize size;
        QCOMPARE(
            VersionDats(w, &size).split(QLatin1Char('\n')),
            QStringList({QStringLiteral("Nintendo - Game Boy (a.xml, 1件)"),
                         QStringLiteral("Homebrew - Game Boy (b.dat, 1件)"),
                         QStringLiteral("Nintendo Game Boy cartridges (c.xml, 1件)"),
                         QStringLiteral("d.dat (1件)"), QStringLiteral("e.zip|inner.dat (1件)")}));
    }

    // Long names that differ only at their ends: wrapped, never cut in the middle, so
    // each shows whole; inside the title's margins, whatever the length.
    void longDatNamesWrapAndNeverLookAlike_data() {
        QTest::addColumn<QString>("common");
        QTest::addColumn<bool>("cut");
        // This name has blanks to wrap at, while the next has none and must be broken inside the
        // word. The last has 1 << 20 = 1,048,576 letters before the part that differs, and is the
        // one case where a cut is expected.
        QTest::newRow("words") << QStringLiteral("Nintendo - Game Boy Color - Parent-Clone ")
                               << false;
        QTest::newRow("one word") << QStringLiteral("Nintendo_Game_Boy_Color_Parent-Clone_")
                                  << false;
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('n')) << true;
    }
    void longDatNamesWrapAndNeverLookAlike() {
        QFETCH(QString, common);
        QFETCH(bool, cut);
        // The two names differ in a single digit, 2023 against 2024, close to the end, so a cut in
        // the middle or at the end would be enough to make them look alike.
        const QString names[2] = {common + QStringLiteral("(20230104-111724)"),
                                  common + QStringLiteral("(20240104-111724)")};
        for (int i = 0; i < 2; ++i) {
            WriteDat(QStringLiteral("%1.dat").arg(i), "clrmamepro ( name \"" + names[i].toUtf8() +
                                                          "\" )\n" + Entry("Game", good, good.crc));
        }
        MainWindow& w = f->Make();
        w.ImportPaths({ToStdPath(good.path)});
        // What the window shows, taken while it is open; checked once it is closed.
        struct Seen {
            QStringList rows;
            QRect dats;
            int titleLeft = 0;
            int width = 0;
            int lineSpacing = 0;
            int buttonTop = 0;
            QList<int> rowWidths;
        };
        std::optional<Seen> seen;
        QTimer::singleShot(0, [&] {
            if (auto* v = qobject_cast<VersionWindow*>(QApplication::activeModalWidget())) {
                if (const QLabel* dats = v->DatLabel()) {
                    Seen s;
                    s.rows = dats->text().split(QLatin1Char('\n'));
                    s.dats = dats->geometry();
                    // The title's text starts with two blanks, so its visible left edge is the
                    // label's x plus their width in the title's font.
                    s.titleLeft =
                        v->TitleLabel()->x() +
                        v->TitleLabel()->fontMetrics().horizontalAdvance(QStringLiteral("  "));
                    s.width = v->width();
                    s.lineSpacing = dats->fontMetrics().lineSpacing();
                    s.buttonTop = v->CloseButton()->geometry().top();
                    // Measured here with the label's own font, because the label may be gone when
                    // the widths are checked.
                    for (const QString& row : s.rows) {
                        s.rowWidths.append(dats->fontMetrics().horizontalAdvance(row));
                    }
                    seen = s;
                }
                v->reject();
            }
        });
        w.HelpApp();
        QVERIFY(seen.has_value());
        const QString shown = seen->rows.join(QLatin1Char('\n'));
        // The title's margins: where its text begins, and as far from the right edge.
        QCOMPARE(seen->dats.left(), seen->titleLeft);
        // QRect::right() is left + width - 1, hence the - 1. With a window of 233, a left edge of
        // 10 and a label of 213, right() is 222 and the margin 233 - 222 - 1 = 10, the same as on
        // the left.
        QCOMPARE(seen->width - seen->dats.right() - 1, seen->titleLeft);
        for (const int rowWidth : seen->rowWidths) {
            QVERIFY2(rowWidth <= seen->dats.width(), qPrintable(shown));
        }
        // Room for a full line spacing per row, so no row is clipped at the bottom of the label.
        QVERIFY(seen->dats.height() >= seen->lineSpacing * seen->rows.size());
        QVERIFY(seen->buttonTop > seen->dats.bottom());
        if (cut) {
            // Each of the two entries is held to kRowsPerEntry rows. The index kRowsPerEntry - 1
            // is therefore the last row of the first entry, where the cut mark must stand.
            QCOMPARE(seen->rows.size(), 2 * VersionWindow::kRowsPerEntry);
            QVERIFY(seen->rows[VersionWindow::kRowsPerEntry - 1].endsWith(QChar(kCutMark)));
        } else {
            // Each name whole, its rows in order, its file beside it.
            QVERIFY2(!shown.contains(QChar(kCutMark)), qPrintable(shown));
            // Wrapping may drop a blank at a row's end or add some as an indent, so blanks are
            // taken out of both sides before comparing. That is why the expected ending is written
            // "(0.dat,1件)", without the blank after the comma.
            QString joined = seen->rows.join(QString());
            joined.remove(QLatin1Char(' '));
            for (int i = 0; i < 2; ++i) {
                QString whole = names[i] + QStringLiteral("(%1.dat,1件)").arg(i);
                whole.remove(QLatin1Char(' '));
                QVERIFY2(joined.contains(whole), qPrintable(shown));
            }
        }
    }

    // Before the first drop the DATs are not read yet: the window names the files
    // waiting in the folder and says when they load.
    void beforeTheFirstDropTheVersionWindowNamesTheDatsWaiting() {
        // The four files show what counts as waiting: .dat, .xml and .zip are named in order of
        // file name, while notes.txt is left out. The contents of c.zip are not an archive, which
        // does not matter as long as nothing is read.
        WriteDat("b.dat", Entry("Good", good, good.crc));
        WriteDat("a.xml", "<datafile/>");
        WriteDat("c.zip", "not read before the drop");
        WriteDat("notes.txt", "not a DAT");
        MainWindow& w = f->Make();
        QSize size;
        QCOMPARE(VersionDats(w, &size),
                 QStringLiteral("次のDATファイルは最初のドロップで読み込まれます。\n"
                                "a.xml\nb.dat\nc.zip"));
        QVERIFY(size.height() > 101);
        // Opening the version window must not load the DATs by itself.
        QVERIFY(w.Dats().Empty());
        // Taken away before the drop that reads the folder, since its text is no archive.
        QFile::remove(f->Path("dat/c.zip"));
        w.ImportPaths({ToStdPath(good.path)});
        // Once loaded, the lines have counts. A DAT without games is still listed, with 0.
        QCOMPARE(VersionDats(w, &size), QStringLiteral("a.xml (0件)\nb.dat (1件)"));
    }

    void aBrokenDatIsToldOnceAndTheReloadReadsTheFolderAgain() {
        // The quote opened before "open" is not closed. "game ( name " is 12 characters, so the
        // quote stands at column 13, the place the message must give: where the string begins, not
        // where the text ends.
        WriteDat("a.dat", "game ( name \"open\n");
        WriteDat("b.dat", Entry("First", good, good.crc));
        MainWindow& w = f->Make();
        w.ImportPaths({ToStdPath(good.path)});
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        // Refers to an element of the list of boxes, which grows at the reload below. Use it only
        // before that, as adding a box may move the elements.
        const Box& box = f->prompter.boxes[0];
        QCOMPARE(box.icon, BoxIcon::Critical);
        QVERIFY(box.text.startsWith(QStringLiteral("次のDATファイルは読み込めませんでした。")));
        QVERIFY(box.text.contains(QDir::toNativeSeparators(f->Path("dat/a.dat")) +
                                  QStringLiteral(" : 書式に誤りがあります (line 1, column 13: ")));
        // The broken a.dat does not keep b.dat from being loaded and used.
        QCOMPARE(w.List().Text(1, Column::DatName), std::string("First"));

        // Loaded: an edit is not seen and nothing is told again.
        WriteDat("b.dat", Entry("Edited", claimed, claimed.crc));
        w.ImportPaths({ToStdPath(claimed.path)});
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        // The file on disk now has the CRC of claimed.gb, but the verdict still comes from the
        // DATs read at the first drop, which do not.
        QCOMPARE(w.List().Text(1, Column::DatCheck), std::string("UnKnown"));

        // The reload command arms the DATs with gb.dat; listed rows keep their verdicts.
        w.Menus().editLoad->trigger();
        // The copy has the same name and bytes under another path, so it gets a row of its own. It
        // differs from the earlier claimed.gb only in the DATs in force when it was dropped.
        QVERIFY(QDir(f->dir.path()).mkdir(QStringLiteral("again")));
        const QString copy = f->Path("again/claimed.gb");
        QVERIFY(QFile::copy(claimed.path, copy));
        w.ImportPaths({ToStdPath(copy)});
        // The reload reads a.dat again too, and as it is still broken it is told a second time. It
        // is not among the loaded files, which leaves one.
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QCOMPARE(w.Dats().Files().size(), std::size_t{1});
        // Row 1 is the copy, judged by the edited DAT. Rows 2 and 3 came in before the reload and
        // keep "UnKnown" and "First", though b.dat no longer has a game "First".
        QCOMPARE(w.List().Text(1, Column::DatName), std::string("Edited"));
        QCOMPARE(w.List().Text(2, Column::DatCheck), std::string("UnKnown"));
        QCOMPARE(w.List().Text(3, Column::DatName), std::string("First"));
    }

    // The collection window: a table line for each DAT by its own name and file, each
    // DAT's missing games, following the list while shown; its button writing a
    // fixdat for each DAT that misses a game into the folder "fixdat".
    void theCollectionWindowFollowsTheListAndWritesTheFixdats() {
        // The XML counterpart of Entry(), with the ROM's own CRC. The game name goes in unescaped,
        // so it must not contain characters such as & or <.
        const auto rom = [](const char* game, const Hashed& h) {
            return QByteArray("<game name=\"") + game + "\"><rom name=\"" +
                   QFileInfo(h.path).fileName().toUtf8() + "\" size=\"32768\" crc=\"" +
                   QByteArray::fromStdString(h.crc) + "\"/></game>";
        };
        WriteDat("a.xml", "<datafile><header><name>Alpha, &amp; Set</name></header>" +
                              rom("Good Game", good) + rom("Stranger Game", stranger) +
                              "<game name=\"Missing Game\"><rom name=\"m.gb\" size=\"1\" "
                              "crc=\"00000001\"/></game></datafile>");
        WriteDat("b.dat", "clrmamepro ( name \"Beta\" )\n" + Entry("Good Again", good, good.crc));
        MainWindow& w = f->Make();
        // The window is not made until it is first asked for.
        QVERIFY(w.CollectionWin() == nullptr);
        w.ImportPaths({ToStdPath(good.path), ToStdPath(stranger.path)});
        QVERIFY(f->prompter.boxes.empty());

        w.Menus().searchDats->trigger();
        CollectionWindow* c = w.CollectionWin();
        QVERIFY(c != nullptr && c->isVisible());
        QVERIFY(w.Menus().searchDats->isChecked());
        const QString header = QStringLiteral("\t所持ゲーム\t所持ROM\t不良コピー\tDAT\n");
        // Alpha holds three games, of which the good and the stranger ROM are in the list: 2/3.
        // The good ROM counts for Beta as well, giving 1/1. Beta misses nothing and so has no
        // heading of missing games below the table.
        QCOMPARE(c->Text(), header + QStringLiteral("\t2/3\t2/3\t0\tAlpha, & Set (a.xml)\n"
                                                    "\t1/1\t1/1\t0\tBeta (b.dat)\n\n"
                                                    "欠品: Alpha, & Set (a.xml)  1件\n"
                                                    "  Missing Game\n\n重複: なし"));
        QCOMPARE(c->FixDatButton()->text(), QStringLiteral("fixdat作成"));

        w.List().Clear();
        // The text is made anew from the event loop some time after the list changes, so it has to
        // be waited for. The missing games stand in order of name: "Missing Game" comes before
        // "Stranger Game", the other way round in a.xml.
        QTRY_COMPARE(c->Text(), header + QStringLiteral("\t0/3\t0/3\t0\tAlpha, & Set (a.xml)\n"
                                                        "\t0/1\t0/1\t0\tBeta (b.dat)\n\n"
                                                        "欠品: Alpha, & Set (a.xml)  3件\n"
                                                        "  Good Game\n  Missing Game\n"
                                                        "  Stranger Game\n\n"
                                                        "欠品: Beta (b.dat)  1件\n  Good Again\n\n"
                                                        "重複: なし"));
        w.ImportPaths({ToStdPath(stranger.path)});
        QTRY_COMPARE(c->Text(), header + QStringLiteral("\t1/3\t1/3\t0\tAlpha, & Set (a.xml)\n"
                                                        "\t0/1\t0/1\t0\tBeta (b.dat)\n\n"
                                                        "欠品: Alpha, & Set (a.xml)  2件\n"
                                                        "  Good Game\n  Missing Game\n\n"
                                                        "欠品: Beta (b.dat)  1件\n  Good Again\n\n"
                                                        "重複: なし"));

        // Both DATs miss a game at this point, so a fixdat is due for each. Its file name is the
        // DAT's own name, ampersand and comma included, followed by " fixdat.xml".
        c->FixDatButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::None);
        QCOMPARE(f->prompter.boxes[0].text, QStringLiteral("次のfixdatを[ ") + f->Path("fixdat") +
                                                QStringLiteral(" ]に作成しました。\n\n"
                                                               "Alpha, & Set fixdat.xml\n"
                                                               "Beta fixdat.xml"));
        QCOMPARE(QDir(f->Path("fixdat")).entryList(QDir::Files),
                 QStringList({"Alpha, & Set fixdat.xml", "Beta fixdat.xml"}));
        QFile alpha(f->Path("fixdat/Alpha, & Set fixdat.xml"));
        QVERIFY(alpha.open(QIODevice::ReadOnly));
        const QByteArray fixdat = alpha.readAll();
        // Alpha's fixdat has Alpha's missing games and nothing else: "Stranger Game" is in the
        // list, and "Good Again" is missing but belongs to Beta.
        for (const char* missing : {"Good Game", "Missing Game"}) {
            QVERIFY2(fixdat.contains(missing), missing);
        }
        QVERIFY(!fixdat.contains("Stranger Game") && !fixdat.contains("Good Again"));

        // A fixdat that cannot take its place is told with the reason; the others are
        // written all the same.
        QVERIFY(QFile::remove(f->Path("fixdat/Beta fixdat.xml")));
        // A folder with something in it now has the name of Beta's fixdat, and a file cannot
        // replace it.
        QVERIFY(QDir(f->dir.path()).mkpath(QStringLiteral("fixdat/Beta fixdat.xml/inside")));
        // Removed so that finding it again at the end proves it was written by the second click.
        // QFile::remove() closes the file first, which is still open from reading.
        QVERIFY(alpha.remove());
        c->FixDatButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QCOMPARE(f->prompter.boxes[1].icon, BoxIcon::Critical);
        const QString told = f->prompter.boxes[1].text;
        QVERIFY2(told.contains(QStringLiteral("次のfixdatは作成できませんでした。\n\n") +
                               f->Path("fixdat/Beta fixdat.xml") + QStringLiteral(" : ")),
                 qPrintable(told));
        // One box tells both results: it begins with the fixdats written and goes on to the failed
        // one. The failure makes its icon Critical.
        QVERIFY(told.startsWith(QStringLiteral("次のfixdatを[ ")));
        QVERIFY(QFileInfo::exists(f->Path("fixdat/Alpha, & Set fixdat.xml")));

        // Hidden it is left alone; shown again it tells the list as it is then.
        w.SearchDats();
        // SearchDats() shows and hides in turn, and the menu's check mark follows. The list is
        // then cleared while the window is hidden.
        QVERIFY(!c->isVisible() && !w.Menus().searchDats->isChecked());
        w.List().Clear();
        w.SearchDats();
        QVERIFY(c->isVisible());
        // Compared at once, without waiting as above: the text must be right as soon as the window
        // is shown.
        QVERIFY(
            c->Text().startsWith(header + QStringLiteral("\t0/3\t0/3\t0\tAlpha, & Set (a.xml)\n")));
    }

    // Before the first drop loads the DATs (or with none in the folder) there is no
    // fixdat or report to make: the fixdats written before stay as they are, nothing
    // is asked, and the window says why: as the version window, that the DATs waiting
    // load at the first drop.
    void withoutDatsLoadedTheFixdatsAreLeftAlone() {
        WriteDat("a.dat", "clrmamepro ( name \"Beta\" )\n" + Entry("Good", good, good.crc));
        WriteDat("b.zip", "not read before the drop");
        QVERIFY(QDir(f->dir.path()).mkpath(QStringLiteral("fixdat")));
        QVERIFY(WriteFile(f->Path("fixdat/Beta fixdat.xml"), "the fixdat of last time"));
        int asked = 0;
        // Stands in for the save dialog. It counts the calls and returns a usable path, so a
        // report made by mistake would show both in the count and as a file.
        f->chooseSaveFile = [&](QWidget*, const QString&) {
            ++asked;
            return f->Path("report.csv");
        };
        MainWindow& w = f->Make();
        // Opened without any drop before it, so the DATs in the folder are not loaded yet.
        w.SearchDats();
        CollectionWindow* c = w.CollectionWin();
        QVERIFY(c != nullptr && c->isVisible());
        QCOMPARE(c->Text(), QStringLiteral("次のDATファイルは最初のドロップで読み込まれます。\n"
                                           "  a.dat\n  b.zip"));

        // Each button gives one box with the same sentence and then stops. The report must do so
        // before asking for a file name, and the fixdat button before touching the folder.
        c->FixDatButton()->click();
        c->ReportButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        for (const Box& box : f->prompter.boxes) {
            QCOMPARE(box.text, QStringLiteral("DATファイルが読み込まれていません。"));
        }
        QCOMPARE(asked, 0);
        QVERIFY(!QFileInfo::exists(f->Path("report.csv")));
        QFile kept(f->Path("fixdat/Beta fixdat.xml"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the fixdat of last time"));
    }

    // DATs of one name, as the No-Intro and MAME ones of a system are: each line and
    // heading names its file too, as the version window does.
    void datsOfOneNameReadApartInTheCollectionWindow() {
        // The same header for all three, so only the file name in brackets tells them apart. With
        // good.gb alone in the list, a.dat is complete, and b.dat and the packed DAT each get a
        // heading of missing games.
        const QByteArray header = "clrmamepro ( name \"Nintendo - Game Boy\" )\n";
        WriteDat("a.dat", header + Entry("Good", good, good.crc));
        WriteDat("b.dat", header + Entry("Claimed", claimed, claimed.crc));
        zider::test::WriteArchive(
            ToStdPath(f->Path("dat/c.zip")), zider::test::ArchiveKind::ZipDeflated,
            {{"inner.dat", Bytes(header + Entry("Packed", stranger, stranger.crc)), false}});
        MainWindow& w = f->Make();
        w.ImportPaths({ToStdPath(good.path)});
        w.SearchDats();
        QCOMPARE(w.CollectionWin()->Text(),
                 QStringLiteral("\t所持ゲーム\t所持ROM\t不良コピー\tDAT\n"
                                "\t1/1\t1/1\t0\tNintendo - Game Boy (a.dat)\n"
                                "\t0/1\t0/1\t0\tNintendo - Game Boy (b.dat)\n"
                                "\t0/1\t0/1\t0\tNintendo - Game Boy (c.zip|inner.dat)\n\n"
                                "欠品: Nintendo - Game Boy (b.dat)  1件\n  Claimed\n\n"
                                "欠品: Nintendo - Game Boy (c.zip|inner.dat)  1件\n  Packed\n\n"
                                "重複: なし"));
    }

    // A Delete makes the text again while the user reads it: the line at the top of
    // the view and the selection stay where they were, on the lines that are left.
    void aDeleteLeavesTheReaderWhereTheyWere() {
        QByteArray dat = "clrmamepro ( name \"Set\" )\n" + Entry("Good Game", good, good.crc);
        // Numbers from 1000 to 1199 have four digits throughout, so order by name is order by
        // number. The CRCs count up from 10000000 in hex, so each game asks for other bytes
        // although the file names are alike.
        for (int i = 0; i < 200; ++i) {
            dat += "game ( name \"Missing " + QByteArray::number(1000 + i) +
                   "\" rom ( name \"m.gb\" size 32768 crc " +
                   QByteArray::number(0x10000000 + i, 16) + " ) )\n";
        }
        WriteDat("a.dat", dat);
        MainWindow& w = f->Make();
        // The good ROM is given last to make it row 1, the one deleted below. The other row keeps
        // the list from becoming empty.
        w.ImportPaths({ToStdPath(claimed.path), ToStdPath(good.path)});
        w.SearchDats();
        CollectionWindow* c = w.CollectionWin();
        // The view must be on screen with its real size before a top line is set and compared.
        QVERIFY(QTest::qWaitForWindowExposed(c));
        LineView* box = c->TextBox();
        // The table's header and line, a blank line, the heading, the games.
        constexpr int kFirstGame = 4;
        QCOMPARE(box->Lines()[kFirstGame + 99], QStringLiteral("  Missing 1099"));
        box->Select({kFirstGame + 119, 2}, {kFirstGame + 119, 9});
        box->SetTopLine(kFirstGame + 99);
        const auto top = [box] { return box->Lines()[box->TopLine()]; };
        QCOMPARE(top(), QStringLiteral("  Missing 1099"));

        // The row of the good game goes: it is missing now, above the reader's place.
        const QString before = c->Text();
        ClickRowAndDelete(w, 1);
        QCOMPARE(w.List().Count(), 1);
        QTRY_VERIFY(c->Text() != before);
        QVERIFY(c->Text().contains(QStringLiteral("\n欠品: Set (a.dat)  201件\n  Good Game\n")));
        QCOMPARE(top(), QStringLiteral("  Missing 1099"));
        QCOMPARE(box->TopLine(), kFirstGame + 100);
        QCOMPARE(box->SelectedText(), QStringLiteral("Missing"));
        // The word "Missing" is the same on 200 lines, so the selected text alone does not prove
        // the place. The line of the anchor does.
        QCOMPARE(box->Lines()[box->Anchor().line], QStringLiteral("  Missing 1119"));
    }

    void withoutDatsTheCollectionWindowSaysSo() {
        MainWindow& w = f->Make();
        // Here a drop has taken place but the folder has no DATs, so there is nothing waiting to
        // name and the window gives the plain sentence.
        w.ImportPaths({ToStdPath(good.path)});
        w.SearchDats();
        QCOMPARE(w.CollectionWin()->Text(), QStringLiteral("DATファイルが読み込まれていません。"));
    }

    void theModelTellsTheViewOfAVerdict() {
        // Declared before the model, which refers to it, so that the list is destroyed after the
        // model.
        RomList list;
        RomTableModel model(list);
        list.InsertTop("a.gb", FakeRecord("A", "/a.gb"));
        list.InsertTop("b.gb", FakeRecord("B", "/b.gb"));
        // Made after the inserts, so it records just what the verdict causes.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Position 2 is a.gb, because b.gb went in on top of it; in the model that is row 1.
        list.SetDatVerdict(2, "Game A", DatCheck::BadDump);
        // Two signals: one for the icon in column 0, limited to the decoration role, and one for
        // the cells from DatName to DatCheck. The arguments of dataChanged are the top left index,
        // the bottom right index and the roles.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[0][0].toModelIndex(), model.index(1, 0));
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{Qt::DecorationRole});
        QCOMPARE(changed[1][0].toModelIndex(), model.index(1, static_cast<int>(Column::DatName)));
        QCOMPARE(changed[1][1].toModelIndex(), model.index(1, static_cast<int>(Column::DatCheck)));
        QCOMPARE(model.data(model.index(1, static_cast<int>(Column::DatName)), Qt::DisplayRole),
                 QVariant(QStringLiteral("Game A")));
        QVERIFY(IconImage(model, 1) != IconImage(model, 0));
    }
};

// Makes the QApplication that widgets and pixmaps need, then runs the tests. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DatsTest)
#include "tst_dats.moc"
