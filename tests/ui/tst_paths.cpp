// Paths whose names are not valid UTF-8 (a Shift_JIS name on Linux, say): the program
// folder and dropped files are opened by their bytes, and only shown as text.
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <set>
#include <variant>

#include "core/checksum.h"
#include "core/codepage.h"
#include "export/game_list.h"
#include "files/native_path.h"
#include "files/read_rom.h"
#include "list_views.h"
#include "main_fixture.h"
#include "progress_window.h"
#include "qt_paths.h"
#include "save_dialog.h"
#include "support/files.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace fs = std::filesystem;

namespace {

constexpr char kBadFolder[] = "prog\xFF";
constexpr char kBadName[] = "bad\xFF\xFEname.gb";

void WriteBytes(const std::string& path, const QByteArray& bytes) {
    zider::test::WriteAll(NativePath(path), std::string_view(bytes.constData(), bytes.size()));
}

// Every entry below root, as paths relative to it; links are not followed.
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(NativePath(root))) {
        out.insert(PathString(fs::relative(e.path(), NativePath(root))));
    }
    return out;
}

// The export as the save dialog's OK runs it, choosing CSV.
void SaveCsv(MainWindow& w) {
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<SaveDialog*>(QApplication::activeModalWidget())) {
            d->CsvChoice()->click();
            d->OkButton()->click();
        }
    });
    w.FileSave();
}

}  // namespace

class PathsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    std::string base;  // the fixture's folder, by its bytes

  private slots:
    void init() {
        f = std::make_unique<MainFixture>();
        base = ToStdPath(f->dir.path());
    }
    void cleanup() {
        // QTemporaryDir removes by decoded names, which miss these files.
        zider::test::RemoveTree(NativePath(base));
        f.reset();
    }

    // A program folder named with the byte 0xFF: the pictures, gb.dat, the editor's
    // file and the export are all its own files, and nothing is written elsewhere.
    void theProgramFolderIsOpenedByItsBytes() {
        const std::string folder = base + "/" + kBadFolder;
        QVERIFY(fs::create_directory(NativePath(folder)));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        WriteBytes(folder + "/back.gif", png);
        QVERIFY(fs::create_directory(NativePath(base + "/roms")));
        const std::string rom = base + "/roms/alpha.gb";
        WriteBytes(rom, SyntheticRom("ALPHA", 0x00, 1));
        const char* const rootFiles[] = {"/gb.dat", "/list.txt", "/list.htm"};
        std::set<std::string> inRootBefore;
        for (const char* r : rootFiles) {
            if (fs::exists(r)) {
                inRootBefore.insert(r);
            }
        }

        MainWindow& w = f->MakeAt(folder);
        QVERIFY(!w.RomView()->Picture().isNull());

        // F3 creates an empty gb.dat for the editor and hands it that file.
        QTest::keyClick(&w, Qt::Key_F3);
        QVERIFY(f->editorCalls == std::vector<std::string>{folder + "/gb.dat"});
        QCOMPARE(fs::file_size(NativePath(folder + "/gb.dat")), std::uintmax_t{0});

        const RomRecord record = std::get<RomRecord>(ReadRomInfo(rom));
        WriteBytes(
            folder + "/gb.dat",
            QByteArray::fromStdString(codepage::Encode("Alpha Game," + record.CartName + "," +
                                                       ChecksumKey(record.CheckSum) + ",\r\n")));
        w.ImportPaths({rom});
        QCOMPARE(w.List().Count(), 1);
        QCOMPARE(w.List().Name(1), std::string("Alpha Game"));

        SaveCsv(w);
        QCOMPARE(zider::test::ReadAll(NativePath(folder + "/list.txt")),
                 codepage::Encode(GameListText(w.List(), true)));
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        // Shown as Windows-31J reads the byte 0xFF: U+F8F3, as Windows maps it.
        const QString shown = FromStdPath(folder);
        QVERIFY(shown.endsWith(QStringLiteral("/prog") + QChar(0xF8F3)));
        QCOMPARE(f->prompter.boxes[0].text, QStringLiteral("list.txtという名前で[ ") + shown +
                                                QStringLiteral(" ]に作成されました。"));
        QCOMPARE(w.ProgramFolderText(), shown);

        const std::string bad = kBadFolder;
        QVERIFY(Tree(base) == (std::set<std::string>{bad, bad + "/back.gif", bad + "/gb.dat",
                                                     bad + "/list.txt", "roms", "roms/alpha.gb"}));
        for (const char* r : rootFiles) {
            QCOMPARE(fs::exists(r), inRootBefore.count(r) == 1);
        }
    }

    void aDroppedNameThatIsNotTextIsOpenedByItsBytes_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("no host") << QByteArray();
        QTest::newRow("localhost") << QByteArray("localhost");
    }
    void aDroppedNameThatIsNotTextIsOpenedByItsBytes() {
        QFETCH(QByteArray, host);
        const std::string path = base + "/" + kBadName;
        WriteBytes(path, SyntheticRom("BAD", 0x00, 2));
        MainWindow& w = f->Make();
        QMimeData mime;
        // As a file manager sends it: the name's bytes percent-encoded.
        mime.setUrls({QUrl::fromEncoded("file://" + host +
                                        QByteArray::fromStdString(base).toPercentEncoding("/") +
                                        "/bad%FF%FEname.gb")});
        QVERIFY(Drop(w, &mime));
        QTRY_COMPARE(w.List().Count(), 1);
        QTRY_VERIFY(!w.Importing());
        QCOMPARE(w.List().Text(1, Column::FilePath), path);
        QCOMPARE(w.List().Name(1), std::string("bad\uF8F3\uF8F2name.gb"));
        QCOMPARE(w.List().Text(1, Column::CartName), std::string("BAD"));
        QCOMPARE(w.Progress()->Label(ProgressWindow::kPathLabel), FromStdPath(path));
        QVERIFY(f->prompter.boxes.empty());
    }

    // A name in Windows-31J reads so wherever it is shown or written, and a control
    // character in a name shows as U+FFFD ("?" in list.txt): every row is one line.
    void namesAreTextInTheListTheExportAndTheProgress() {
        const std::string sjis = base + "/\x82\xA0.gb";  // あ.gb
        const std::string ctl = base + "/ctl\x01\x1b[31m\r\nline.gb";
        WriteBytes(sjis, SyntheticRom("SJIS", 0x00, 1));
        WriteBytes(ctl, SyntheticRom("CTL", 0x00, 2));
        MainWindow& w = f->Make();
        w.ImportPaths({sjis, ctl});
        QTRY_VERIFY(!w.Importing());
        QCOMPARE(w.List().Count(), 2);
        const QString folder = QString::fromStdString(base);
        const QString shownCtl = QStringLiteral("ctl\uFFFD\uFFFD[31m\uFFFD\uFFFDline.gb");
        const auto cell = [&](int row, Column c) {
            const QAbstractItemModel& m = *w.RomView()->model();
            return m.data(m.index(row, static_cast<int>(c)), Qt::DisplayRole).toString();
        };
        QCOMPARE(cell(1, Column::Name), QStringLiteral("あ.gb"));
        QCOMPARE(cell(1, Column::FilePath), folder + QStringLiteral("/あ.gb"));
        QCOMPARE(cell(0, Column::Name), shownCtl);
        QCOMPARE(cell(0, Column::FilePath), folder + QLatin1Char('/') + shownCtl);
        QCOMPARE(w.Progress()->Label(ProgressWindow::kPathLabel),
                 folder + QLatin1Char('/') + shownCtl);

        SaveCsv(w);
        const std::string text = zider::test::ReadAll(NativePath(base + "/list.txt"));
        QVERIFY(text.find("\r\nctl??[31m??line.gb,") != std::string::npos);
        QVERIFY(text.find("\r\n\x82\xA0.gb,") != std::string::npos);
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 4);  // header, rows, end
        QCOMPARE(std::count(text.begin(), text.end(), '\x1b'), 0);
    }

    // A path goes into a file: URL and comes back out with every byte it had, and the
    // URL spells the bytes as percent escapes (what the editor is handed).
    void urlsCarryThePathsBytes_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain") << QByteArray("/a/b.gb") << QByteArray("file:///a/b.gb");
        QTest::newRow("not UTF-8")
            << QByteArray("/a/\x83\x7C\xFF.gb") << QByteArray("file:///a/%83%7C%FF.gb");
        QTest::newRow("UTF-8") << QByteArray("/a/\xE3\x81\x82.gb")
                               << QByteArray("file:///a/%E3%81%82.gb");
        QTest::newRow("URL delimiters")
            << QByteArray("/a b/%#?;.gb") << QByteArray("file:///a%20b/%25%23%3F%3B.gb");
    }
    void urlsCarryThePathsBytes() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, encoded);
        const QUrl url = UrlFromStdPath(path.toStdString());
        QCOMPARE(url.toEncoded(), encoded);
        QCOMPARE(StdPathFromUrl(url), std::optional<std::string>(path.toStdString()));
    }

    void onlyLocalFileUrlsGiveAPath_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("path");  // empty: none
        QTest::newRow("localhost")
            << QByteArray("file://localhost/x%FF.gb") << QByteArray("/x\xFF.gb");
        QTest::newRow("another host")
            << QByteArray("file://server/share/x.gb") << QByteArray("//server/share/x.gb");
        QTest::newRow("web") << QByteArray("https://example.org/a.gb") << QByteArray();
        QTest::newRow("no path") << QByteArray("file://") << QByteArray();
    }
    void onlyLocalFileUrlsGiveAPath() {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, path);
        const std::optional<std::string> got = StdPathFromUrl(QUrl::fromEncoded(url));
        QCOMPARE(got, path.isEmpty() ? std::nullopt : std::optional(path.toStdString()));
    }
};

QTEST_MAIN(PathsTest)
#include "tst_paths.moc"
