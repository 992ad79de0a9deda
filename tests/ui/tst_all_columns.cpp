// The file menu's save of the list with every column: read back with Python's csv
// module, it holds the lister's rows over the same files, in the window's order;
// what the user chooses or cancels, and a save that fails, told in a box.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <map>
#include <variant>

#include "files/read_path.h"
#include "list/columns.h"
#include "main_fixture.h"
#include "program_runs.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

// Reads a CSV file as RFC 4180 has it, strictly, and prints its records as a JSON
// array of arrays of strings; the file must be UTF-8 without a byte order mark.
constexpr const char* kCsvReader = R"(
import csv, json, sys
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    text = f.read()
if text.startswith('\ufeff'):
    sys.exit('byte order mark')
rows = list(csv.reader(text.splitlines(keepends=True), strict=True))
json.dump(rows, sys.stdout)
)";

// The records of the CSV file as the csv module reads them; empty when it refused.
std::vector<QStringList> ReadCsv(const QString& path) {
    return ReadCsvWith(kCsvReader, path);
}

// The lister's rows, one JSON object a line, as field lists in the order of its keys
// (the CSV header's): FileSize, a number there, as its decimal text.
std::vector<QStringList> ListerRows(const QByteArray& jsonLines) {
    std::vector<QStringList> rows;
    for (const QByteArray& line : jsonLines.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QStringList fields;
        // QJsonObject sorts its keys: the order comes from the header instead.
        for (const ColumnInfo& c : kColumns) {
            if (c.column == Column::Blank) {
                continue;
            }
            const QJsonValue v = object.value(QString::fromUtf8(c.title.data(), c.title.size()));
            fields.append(v.isDouble() ? QString::number(v.toInteger()) : v.toString());
        }
        rows.push_back(fields);
    }
    return rows;
}

std::string Crc(const QString& path) {
    const RomReadResult r = ReadRomFile(ToStdPath(path), ReadOptions{true});
    const auto* record = std::get_if<RomRecord>(&r);
    return record != nullptr ? HexCrc32(*record) : std::string();
}

QByteArray XmlEscaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

}  // namespace

class AllColumnsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    QString chosen;                 // what the stand-in dialog answers
    QStringList suggestions;        // what the window suggested, each time it asked
    std::vector<std::string> drop;  // the ROM files, in the order they are dropped
    QString datPath;

    // ROM files whose names and titles hold commas, quotes and Japanese text, the
    // acid2 images among them when the shared ROMs are there; a DAT that knows two of
    // them by names of the same kind, and a third by its file name alone.
    void WriteCollection() {
        const QString roms = f->Path(QStringLiteral("roms, \"集め\""));
        QVERIFY(QDir().mkpath(roms));
        const struct {
            const char* file;
            QByteArray title;
            std::uint8_t cgb;
            std::uint8_t fill;
        } files[] = {
            {"ポケモン, 赤.gb", "POKEMON,RED", 0x00, 1},
            {"say \"hi\".gbc", "SAY \"HI\"", 0xC0, 2},
            {"plain.gb", "PLAIN", 0x80, 3},
            {"名前だけ.gb", "NAME ONLY", 0x00, 4},
        };
        for (const auto& file : files) {
            const QString path = roms + QLatin1Char('/') + QString::fromUtf8(file.file);
            QVERIFY(WriteFile(path, SyntheticRom(file.title, file.cgb, file.fill)));
            drop.push_back(ToStdPath(path));
        }
        const QString acid2 = QStringLiteral(ZIDER_ROMS_DIR "/acid2");
        for (const QString& name :
             {QStringLiteral("dmg-acid2.gb"), QStringLiteral("cgb-acid2.gbc")}) {
            const QString copy = roms + QStringLiteral("/実機, ") + name;
            if (QFile::copy(acid2 + QLatin1Char('/') + name, copy)) {
                drop.push_back(ToStdPath(copy));
            }
        }
        const auto game = [](const QString& name, const QString& rom, const std::string& crc) {
            return "<game name=\"" + XmlEscaped(name) + "\"><description>" + XmlEscaped(name) +
                   "</description><rom name=\"" + XmlEscaped(rom) + "\" size=\"32768\" crc=\"" +
                   QByteArray::fromStdString(crc) + "\"/></game>\n";
        };
        const QString red = FromStd(drop[0]);
        const QString hi = FromStd(drop[1]);
        const QByteArray dat =
            "<?xml version=\"1.0\"?>\n<datafile><header><name>集め, \"全部\""
            "</name></header>\n" +
            game(QStringLiteral("ポケットモンスター 赤, \"Red\" (Japan)"),
                 QFileInfo(red).fileName(), Crc(red)) +
            game(QStringLiteral("Say \"Hi\", World"), QFileInfo(hi).fileName(), Crc(hi)) +
            game(QStringLiteral("名前だけ"), QStringLiteral("名前だけ.gb"), "00000001") +
            "</datafile>\n";
        QVERIFY(QDir(f->dir.path()).mkpath(QStringLiteral("dat")));
        datPath = f->Path(QStringLiteral("dat/集め, \"全部\".xml"));
        QVERIFY(WriteFile(datPath, dat));
    }

    MainWindow& Make() {
        f->chooseSaveFile = [this](QWidget*, const QString& suggested) {
            suggestions.append(suggested);
            return chosen;
        };
        return f->Make();
    }

  private slots:
    void init() {
        f = std::make_unique<MainFixture>();
        chosen.clear();
        suggestions.clear();
        drop.clear();
    }
    void cleanup() { f.reset(); }

    void theSaveReadsBackAsTheListersRowsInTheWindowsOrder() {
        WriteCollection();
        MainWindow& w = Make();
        w.ImportPaths(drop);
        QVERIFY(f->prompter.boxes.empty());
        QCOMPARE(w.List().Count(), static_cast<int>(drop.size()));
        // The window's order is its own: the newest on top, then as a header click sorts.
        w.List().SortByColumn(static_cast<int>(Column::CartName));
        chosen = f->Path(QStringLiteral("保存, \"全部\".csv"));
        w.Menus().fileAllCsv->trigger();

        QCOMPARE(suggestions, QStringList{f->Path(QStringLiteral("list.csv"))});
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes[0].text, QStringLiteral("保存, \"全部\".csvという名前で[ ") +
                                                f->dir.path() +
                                                QStringLiteral(" ]に作成されました。"));
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::None);

        // RFC 4180's line ends throughout, and no empty line at the end.
        QFile saved(chosen);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY(!bytes.endsWith("\r\n\r\n"));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

        const std::vector<QStringList> csv = ReadCsv(chosen);
        QCOMPARE(csv.size(), drop.size() + 1);

        const QString scan = QStringLiteral(ZIDER_SCAN_PROGRAM);
        QStringList arguments{QStringLiteral("--path"), QStringLiteral("--hashes"),
                              QStringLiteral("--dat"), datPath};
        for (const std::string& path : drop) {
            arguments.append(FromStd(path));
        }
        const Run csvRun = RunProgram(scan, arguments);
        QCOMPARE(csvRun.status, 0);
        // The same header line as the lister's, byte for byte.
        QCOMPARE(bytes.left(bytes.indexOf("\r\n")), csvRun.out.left(csvRun.out.indexOf("\r\n")));
        arguments.prepend(QStringLiteral("--json"));
        const Run jsonRun = RunProgram(scan, arguments);
        QCOMPARE(jsonRun.status, 0);
        std::map<QString, QStringList> lister;  // by FilePath
        const int pathField = static_cast<int>(Column::FilePath);
        for (const QStringList& row : ListerRows(jsonRun.out)) {
            lister[row[pathField]] = row;
        }
        QCOMPARE(lister.size(), drop.size());

        for (int position = 1; position <= w.List().Count(); ++position) {
            const QStringList& row = csv[static_cast<std::size_t>(position)];
            QCOMPARE(row.size(), static_cast<qsizetype>(kColumnCount - 1));
            QCOMPARE(row[pathField], FromStdPath(w.List().Text(position, Column::FilePath)));
            QCOMPARE(row, lister[row[pathField]]);
        }
        // What the fixture set out to hold: names, titles and DAT names with commas,
        // quotes and Japanese, each verdict of the DAT.
        QStringList checks;
        QStringList datNames;
        for (std::size_t i = 1; i < csv.size(); ++i) {
            checks.append(csv[i][static_cast<int>(Column::DatCheck)]);
            datNames.append(csv[i][static_cast<int>(Column::DatName)]);
        }
        QVERIFY(checks.contains(QStringLiteral("OK")));
        QVERIFY(checks.contains(QStringLiteral("BAD")));
        QVERIFY(checks.contains(QStringLiteral("UnKnown")));
        QVERIFY(datNames.contains(QStringLiteral("ポケットモンスター 赤, \"Red\" (Japan)")));
        QVERIFY(datNames.contains(QStringLiteral("Say \"Hi\", World")));
        QCOMPARE(csv[0].join(QLatin1Char(',')),
                 QStringLiteral("Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,"
                                "Country,Licence,Ver.,BootCode,ScrollCode,InfoSum,CheckSum,"
                                "FilePath,CRC32,SHA1,DatName,DatCheck"));
    }

    // Cancelling the dialog writes nothing and says nothing; the next save offers the
    // file last chosen; an empty list asks nothing at all, as the export does.
    void cancelEmptyListAndTheLastChoice() {
        MainWindow& w = Make();
        w.Menus().fileAllCsv->trigger();
        QVERIFY(suggestions.isEmpty());

        w.List().InsertTop("a.gb", FakeRecord("A", "/roms/a.gb"));
        w.Menus().fileAllCsv->trigger();
        QCOMPARE(suggestions.size(), 1);
        QVERIFY(f->prompter.boxes.empty());
        QCOMPARE(QDir(f->dir.path()).entryList(QDir::Files), QStringList());

        chosen = f->Path(QStringLiteral("mine.csv"));
        w.Menus().fileAllCsv->trigger();
        chosen.clear();
        w.Menus().fileAllCsv->trigger();
        QCOMPARE(suggestions.size(), 3);
        QCOMPARE(suggestions[2], f->Path(QStringLiteral("mine.csv")));
        QCOMPARE(QDir(f->dir.path()).entryList(QDir::Files), QStringList{"mine.csv"});
    }

    // A file that cannot be made is told as the export's failures are, and leaves the
    // list.txt export alone.
    void aFailedSaveIsToldWithItsReason() {
        MainWindow& w = Make();
        w.List().InsertTop("a.gb", FakeRecord("A", "/roms/a.gb"));
        chosen = f->Path(QStringLiteral("gone/all.csv"));
        w.Menus().fileAllCsv->trigger();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        const Box& box = f->prompter.boxes[0];
        QCOMPARE(box.icon, BoxIcon::Critical);
        QVERIFY2(box.text.startsWith(QStringLiteral("all.csvを[ ") + f->Path("gone") +
                                     QStringLiteral(" ]に作成できませんでした。\n")),
                 qPrintable(box.text));
        QVERIFY(!QFileInfo::exists(f->Path(QStringLiteral("gone"))));
        QVERIFY(!QFileInfo::exists(f->Path(QStringLiteral("list.txt"))));
    }
};

QTEST_MAIN(AllColumnsTest)
#include "tst_all_columns.moc"
