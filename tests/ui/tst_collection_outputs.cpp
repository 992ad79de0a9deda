// The collection window against the lister over the same rows and DATs: its table
// and missing lists read as the lister's --report tells each game, its duplicates
// section as --duplicates, its fixdat button writes the files of --fixdat FOLDER and
// its report button the bytes of --report. A synthesised collection shows each
// state (a bad copy in an archive, one renamed by gb.dat, a software list, DATs of
// one name); the shared ROMs and DATs show the real ones.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <variant>

#include "collection_window.h"
#include "files/read_path.h"
#include "main_fixture.h"
#include "program_runs.h"
#include "support/archive_writer.h"
#include "userlist/lines.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

// Reads a CSV file as RFC 4180 has it, strictly, and prints its records as a JSON
// array of arrays of strings.
constexpr const char* kCsvReader = R"(
import csv, json, sys
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    rows = list(csv.reader(f, strict=True))
json.dump(rows, sys.stdout)
)";

std::vector<QStringList> ReadCsv(const QString& path) {
    return ReadCsvWith(kCsvReader, path);
}

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

std::string Crc(const QString& path) {
    const RomReadResult r = ReadRomFile(ToStdPath(path), ReadOptions{true});
    const auto* record = std::get_if<RomRecord>(&r);
    return record != nullptr ? HexCrc32(*record) : std::string();
}

QByteArray Xml(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// One DAT of the lister's report: its games in file order, each with its status.
struct ReportedDat {
    QString name;
    QString file;
    std::vector<std::pair<QString, QString>> games;  // game, status
};

// The lister's report split into its DATs, in order, and its duplicate groups.
void SplitReport(const std::vector<QStringList>& csv, std::vector<ReportedDat>& dats,
                 std::vector<QStringList>& duplicates) {
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const QStringList& r = csv[i];
        if (r.size() != 5) {
            continue;
        }
        if (r[3] == QStringLiteral("duplicates")) {
            duplicates.push_back(r[4].split(QLatin1Char('\n')));
            continue;
        }
        if (dats.empty() || dats.back().name != r[0] || dats.back().file != r[1]) {
            dats.push_back({r[0], r[1], {}});
        }
        dats.back().games.emplace_back(r[2], r[3]);
    }
}

// Of each game of a Logiqx file, the game its title goes by: up its cloneofs until one
// names no game of the file. Empty for a file that is no XML, or where no cloneof
// names a game.
std::map<QString, QString> TitlesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QXmlStreamReader xml(&file);
    std::map<QString, QString> cloneOf;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            (xml.name() == QLatin1String("game") || xml.name() == QLatin1String("machine"))) {
            const QXmlStreamAttributes attributes = xml.attributes();
            cloneOf[attributes.value(QLatin1String("name")).toString()] =
                attributes.value(QLatin1String("cloneof")).toString();
        }
    }
    if (xml.hasError()) {
        return {};
    }
    std::map<QString, QString> titles;
    bool clones = false;
    for (const auto& [name, parent] : cloneOf) {
        QString at = name;
        for (std::size_t steps = 0; steps < cloneOf.size(); ++steps) {
            const auto up = cloneOf.find(cloneOf[at]);
            if (up == cloneOf.end() || up->first == at) {
                break;
            }
            at = up->first;
        }
        clones = clones || at != name;
        titles[name] = at;
    }
    return clones ? titles : std::map<QString, QString>();
}

// The title cell of a DAT the window shows: its titles had of those counted, a title
// counted by its counted games and had by its games had; "-" without clones.
QString TitleCell(const ReportedDat& dat) {
    const std::map<QString, QString> titles = TitlesOf(dat.file);
    if (titles.empty()) {
        return QStringLiteral("-");
    }
    std::set<QString> counted;
    std::set<QString> had;
    for (const auto& [game, status] : dat.games) {
        const QString title = titles.at(game);
        counted.insert(title);
        if (status == QStringLiteral("had")) {
            had.insert(title);
        }
    }
    return QStringLiteral("%1/%2").arg(had.size()).arg(counted.size());
}

// The window's lines that the report alone decides: for each DAT, its games had of
// those counted, where any DAT has clones its titles (TitleCell), and its bad copies
// in the table, and its missing games by name, each marked when it is a bad copy;
// then the duplicate groups, the first row first.
QStringList ExpectedLines(const std::vector<ReportedDat>& dats,
                          const std::vector<QStringList>& duplicates, const QString& datFolder,
                          const std::vector<QString>& romCounts) {
    std::vector<QString> titleCells;
    for (const ReportedDat& d : dats) {
        titleCells.push_back(TitleCell(d));
    }
    const bool titles = std::any_of(titleCells.begin(), titleCells.end(), [](const QString& cell) {
        return cell != QStringLiteral("-");
    });
    QStringList lines{titles
                          ? QStringLiteral("\t所持ゲーム\t所持タイトル\t所持ROM\t不良コピー\tDAT")
                          : QStringLiteral("\t所持ゲーム\t所持ROM\t不良コピー\tDAT")};
    const auto heading = [&](const ReportedDat& d) {
        const QString file = d.file.startsWith(datFolder + QLatin1Char('/'))
                                 ? d.file.mid(datFolder.size() + 1)
                                 : d.file;
        return d.name.isEmpty() ? file : d.name + QStringLiteral(" (") + file + QLatin1Char(')');
    };
    for (std::size_t d = 0; d < dats.size(); ++d) {
        const auto& games = dats[d].games;
        const auto count = [&](const char* status) {
            return std::count_if(games.begin(), games.end(),
                                 [&](const auto& g) { return g.second == QLatin1String(status); });
        };
        lines.append(QStringLiteral("\t%1/%2").arg(count("had")).arg(games.size()) +
                     (titles ? QStringLiteral("\t") + titleCells[d] : QString()) +
                     QStringLiteral("\t%1\t%2\t").arg(romCounts[d]).arg(count("bad copy")) +
                     heading(dats[d]));
    }
    for (const ReportedDat& d : dats) {
        std::vector<std::pair<QByteArray, QString>> missing;
        for (const auto& [game, status] : d.games) {
            if (status != QStringLiteral("had")) {
                missing.emplace_back(game.toUtf8(), status);
            }
        }
        if (missing.empty()) {
            continue;
        }
        std::stable_sort(missing.begin(), missing.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        lines.append(QString());
        lines.append(QStringLiteral("欠品: ") + heading(d) +
                     QStringLiteral("  %1件").arg(missing.size()));
        for (const auto& [game, status] : missing) {
            lines.append(QStringLiteral("  ") + QString::fromUtf8(game) +
                         (status == QStringLiteral("bad copy")
                              ? QStringLiteral("  （不良コピーあり）")
                              : QString()));
        }
    }
    lines.append(QString());
    lines.append(duplicates.empty() ? QStringLiteral("重複: なし")
                                    : QStringLiteral("重複: %1組").arg(duplicates.size()));
    for (const QStringList& group : duplicates) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            lines.append(QString(i == 0 ? 2 : 4, QLatin1Char(' ')) + group[i]);
        }
    }
    return lines;
}

// The table's ROM cells as the window shows them: "had/counted", for the checks
// that the report cannot make.
std::vector<QString> RomCells(const QStringList& lines, std::size_t dats) {
    std::vector<QString> cells;
    if (lines.isEmpty()) {
        return cells;
    }
    const qsizetype column = lines[0].split(QLatin1Char('\t')).indexOf(QStringLiteral("所持ROM"));
    for (std::size_t d = 0; d < dats && static_cast<qsizetype>(d + 1) < lines.size(); ++d) {
        cells.push_back(lines[static_cast<qsizetype>(d + 1)].section(
            QLatin1Char('\t'), static_cast<int>(column), static_cast<int>(column)));
    }
    return cells;
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

class CollectionOutputsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    std::vector<std::string> drop;  // the ROM files and archives, in drop order
    QString chosen;                 // what the stand-in save dialog answers

    QString DatFolder() const { return f->Path(QStringLiteral("dat")); }

    // A collection of each state: a game had by two copies, one missing a rom, a bad
    // copy by a file's name and one by an archive member's (the file renamed by
    // gb.dat), a game counted by no rom, Japanese names; two DATs of one name and a
    // software list.
    void WriteCollection() {
        const QString roms = f->Path(QStringLiteral("集め"));
        QVERIFY(QDir().mkpath(roms + QStringLiteral("/copy")));
        const auto rom = [&](const QString& name, const QByteArray& title, std::uint8_t fill) {
            const QString path = roms + QLatin1Char('/') + name;
            QVERIFY(WriteFile(path, SyntheticRom(title, 0x00, fill)));
            drop.push_back(ToStdPath(path));
        };
        rom(QStringLiteral("a.gb"), "ALPHA", 1);
        rom(QStringLiteral("copy/a.gb"), "ALPHA", 1);
        rom(QStringLiteral("b.gbc"), "BETA", 2);
        rom(QStringLiteral("Gamma (Japan).gb"), "GAMMA", 3);
        const QByteArray beta = SyntheticRom("BETA", 0x00, 2);
        const QByteArray delta = SyntheticRom("DELTA", 0x00, 4);
        const QString pack = roms + QStringLiteral("/pack.zip");
        zider::test::WriteArchive(ToStdPath(pack), zider::test::ArchiveKind::ZipDeflated,
                                  {{"sub/Delta.gb", {delta.begin(), delta.end()}, false},
                                   {"sub/beta copy.gbc", {beta.begin(), beta.end()}, false}});
        drop.push_back(ToStdPath(pack));

        const std::string a = Crc(roms + QStringLiteral("/a.gb"));
        const std::string b = Crc(roms + QStringLiteral("/b.gbc"));
        const auto game = [](const QString& name,
                             const std::vector<std::pair<QString, std::string>>& r) {
            QByteArray text =
                "<game name=\"" + Xml(name) + "\"><description>" + Xml(name) + "</description>";
            for (const auto& [rom, crc] : r) {
                text += "<rom name=\"" + Xml(rom) + "\" size=\"32768\"" +
                        (crc.empty() ? QByteArray()
                                     : " crc=\"" + QByteArray::fromStdString(crc) + "\"") +
                        "/>";
            }
            return text + "</game>\n";
        };
        QVERIFY(QDir().mkpath(DatFolder()));
        QVERIFY(WriteFile(
            DatFolder() + QStringLiteral("/a.xml"),
            "<?xml version=\"1.0\"?>\n<datafile><header><name>集め (Set)</name></header>\n" +
                game(QStringLiteral("ゼータ"), {{QStringLiteral("z.gb"), "00000005"}}) +
                game(QStringLiteral("Alpha (Japan)"), {{QStringLiteral("a.gb"), a}}) +
                game(QStringLiteral("Beta"),
                     {{QStringLiteral("b.gbc"), b}, {QStringLiteral("b2.gbc"), "00000002"}}) +
                game(QStringLiteral("Gamma (Japan)"),
                     {{QStringLiteral("Gamma (Japan).gb"), "00000003"}}) +
                game(QStringLiteral("Delta"), {{QStringLiteral("Delta.gb"), "00000004"}}) +
                game(QStringLiteral("Epsilon"), {{QStringLiteral("e.gb"), ""}}) + "</datafile>\n"));
        QVERIFY(WriteFile(DatFolder() + QStringLiteral("/b.dat"),
                          "clrmamepro ( name \"集め (Set)\" )\n"
                          "game ( name \"Omega\" rom ( name \"o.gb\" size 32768 crc 00000007 ) )\n"
                          "game ( name \"Alpha Again\" rom ( name \"a.gb\" size 32768 crc " +
                              QByteArray::fromStdString(a) + " ) )\n"));
        QVERIFY(WriteFile(
            DatFolder() + QStringLiteral("/c.xml"),
            "<softwarelist name=\"gameboy\" description=\"Nintendo Game Boy cartridges\">"
            "<software name=\"tamafrnd\"><description>Tamagotchi Friends</description>"
            "<part name=\"cart\" interface=\"gameboy_cart\"><dataarea name=\"rom\" size=\"32768\">"
            "<rom name=\"t.gb\" size=\"32768\" crc=\"00000006\"/></dataarea></part></software>"
            "<software name=\"hadsoft\"><description>Had Soft</description>"
            "<part name=\"cart\" interface=\"gameboy_cart\"><dataarea name=\"rom\" size=\"32768\">"
            "<rom name=\"b.gbc\" size=\"32768\" crc=\"" +
                QByteArray::fromStdString(b) + "\"/></dataarea></part></software></softwarelist>"));

        // gb.dat renames the file whose name makes it a bad copy.
        RomList named;
        const RomReadResult gamma = ReadRomFile(drop[3], ReadOptions{true});
        QVERIFY(std::holds_alternative<RomRecord>(gamma));
        named.InsertTop("Gamma (Japan).gb", std::get<RomRecord>(gamma));
        const QString line = QString::fromStdString(UserListLine(named, 1, "renamed"));
        QVERIFY(WriteFile(f->Path(QStringLiteral("gb.dat")),
                          (QStringLiteral("ガンマ改名") + line.mid(line.indexOf(QLatin1Char(','))) +
                           QStringLiteral("\r\n"))
                              .toUtf8()));
    }

    // The shared DATs, each under a name of its own, and every shared ROM file.
    bool CopySharedCollection() {
        const QString dats = QStringLiteral(ZIDER_ROMS_DIR "/../dats");
        const QString roms = QStringLiteral(ZIDER_ROMS_DIR);
        if (!QFileInfo(dats).isDir() || !QFileInfo(roms).isDir()) {
            return false;
        }
        QDir().mkpath(DatFolder());
        QDirIterator datFiles(dats, {QStringLiteral("*.dat"), QStringLiteral("*.xml")}, QDir::Files,
                              QDirIterator::Subdirectories);
        while (datFiles.hasNext()) {
            const QFileInfo dat(datFiles.next());
            QFile::copy(dat.filePath(), DatFolder() + QLatin1Char('/') + dat.dir().dirName() +
                                            QStringLiteral(" - ") + dat.fileName());
        }
        QDirIterator romFiles(roms, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (romFiles.hasNext()) {
            paths.append(romFiles.next());
        }
        paths.sort();
        for (const QString& path : paths) {
            if (KindOfPath(ToStdPath(path)) != PathKind::Other) {
                drop.push_back(ToStdPath(path));
            }
        }
        return FilesIn(DatFolder()).size() == 10;
    }

    MainWindow& Make() {
        f->chooseSaveFile = [this](QWidget*, const QString&) { return chosen; };
        MainWindow& w = f->Make();
        w.ImportPaths(drop);
        return w;
    }

    // The lister over the same files and DATs, its outputs into out.
    Run Lister(const QString& out) {
        QDir().mkpath(out);
        QStringList arguments{
            QStringLiteral("--dat"),        DatFolder(),
            QStringLiteral("--fixdat"),     out + QStringLiteral("/fixdat/"),
            QStringLiteral("--report"),     out + QStringLiteral("/report.csv"),
            QStringLiteral("--duplicates"), out + QStringLiteral("/duplicates.csv")};
        if (QFileInfo::exists(f->Path(QStringLiteral("gb.dat")))) {
            arguments << QStringLiteral("--userlist") << f->Path(QStringLiteral("gb.dat"));
        }
        for (const std::string& path : drop) {
            arguments.append(FromStd(path));
        }
        return RunProgram(QStringLiteral(ZIDER_SCAN_PROGRAM), arguments);
    }

    // Everything the window shows and writes against the lister's outputs.
    void CompareWithLister(MainWindow& w, std::vector<QString> romCounts) {
        const QString out = f->Path(QStringLiteral("lister"));
        const Run run = Lister(out);
        QCOMPARE(run.status, 0);
        w.SearchDats();
        CollectionWindow* c = w.CollectionWin();
        QVERIFY(c != nullptr && c->isVisible());
        const QStringList shown = c->TextBox()->Lines();

        std::vector<ReportedDat> dats;
        std::vector<QStringList> duplicates;
        SplitReport(ReadCsv(out + QStringLiteral("/report.csv")), dats, duplicates);
        QCOMPARE(dats.size(), w.Dats().Files().size());
        if (romCounts.empty()) {
            romCounts = RomCells(shown, dats.size());
        }
        QCOMPARE(shown, ExpectedLines(dats, duplicates, DatFolder(), romCounts));
        // The duplicates as --duplicates lists them, a line a row.
        std::vector<QStringList> listed;
        const std::vector<QStringList> csv = ReadCsv(out + QStringLiteral("/duplicates.csv"));
        for (std::size_t i = 1; i < csv.size(); ++i) {
            if (i == 1 || csv[i][0] != csv[i - 1][0]) {
                listed.emplace_back();
            }
            listed.back().append(csv[i][2]);
        }
        QCOMPARE(listed, duplicates);

        // The fixdat button: the files of --fixdat FOLDER, byte for byte.
        c->FixDatButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes.back().icon, BoxIcon::None);
        const QStringList written = FilesIn(f->Path(QStringLiteral("fixdat")));
        QCOMPARE(written, FilesIn(out + QStringLiteral("/fixdat")));
        QVERIFY(!written.isEmpty());
        for (const QString& name : written) {
            QVERIFY2(f->prompter.boxes.back().text.contains(QLatin1Char('\n') + name),
                     qPrintable(name));
            QCOMPARE(Contents(f->Path(QStringLiteral("fixdat/")) + name),
                     Contents(out + QStringLiteral("/fixdat/") + name));
        }

        // The report button: the bytes of --report.
        chosen = f->Path(QStringLiteral("保存 \"報告\".csv"));
        c->ReportButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QCOMPARE(f->prompter.boxes.back().icon, BoxIcon::None);
        QCOMPARE(Contents(chosen), Contents(out + QStringLiteral("/report.csv")));
    }

  private slots:
    void init() {
        f = std::make_unique<MainFixture>();
        drop.clear();
        chosen.clear();
    }
    void cleanup() { f.reset(); }

    void eachStateReadsAsTheListersReport() {
        WriteCollection();
        MainWindow& w = Make();
        QVERIFY(f->prompter.boxes.empty());
        QCOMPARE(w.List().Count(), 6);
        // The bad copy on its own file goes by gb.dat's name in the list.
        bool renamed = false;
        for (int position = 1; position <= w.List().Count(); ++position) {
            renamed = renamed || w.List().Name(position) == "ガンマ改名";
        }
        QVERIFY(renamed);
        // Sorted, the list's order is not the order the rows were read in.
        w.List().SortByColumn(static_cast<int>(Column::CartName));
        CompareWithLister(w, {QStringLiteral("2/6"), QStringLiteral("1/2"), QStringLiteral("1/2")});
        const QStringList shown = w.CollectionWin()->TextBox()->Lines();
        QVERIFY(shown.contains(QStringLiteral("  Gamma (Japan)  （不良コピーあり）")));
        QVERIFY(shown.contains(QStringLiteral("  Delta  （不良コピーあり）")));
        QVERIFY(shown.contains(QStringLiteral("  Tamagotchi Friends")));
        QCOMPARE(shown[1], QStringLiteral("\t1/5\t2/6\t2\t集め (Set) (a.xml)"));
        QCOMPARE(FilesIn(f->Path(QStringLiteral("fixdat"))),
                 QStringList({"Nintendo Game Boy cartridges fixdat.xml",
                              "集め (Set) (2) fixdat.xml", "集め (Set) fixdat.xml"}));
    }

    void theSharedCollectionReadsAsTheListersReport() {
        if (!CopySharedCollection()) {
            QSKIP("the shared ROMs and DATs are not there");
        }
        MainWindow& w = Make();
        QVERIFY(w.List().Count() > 100);
        CompareWithLister(w, {});
    }

    // A DAT with clones, in either format, has its titles counted beside its games, as
    // the lister's --one-per-game counts them; a DAT without has none of its own.
    void aDatWithClonesShowsItsTitlesBesideItsGames() {
        for (const auto& [name, title, fill] :
             {std::tuple{"a.gb", "ALPHA", 1}, std::tuple{"b.gb", "BETA", 2}}) {
            const QString path = f->Path(QString::fromLatin1(name));
            QVERIFY(WriteFile(path, SyntheticRom(title, 0x00, static_cast<std::uint8_t>(fill))));
            drop.push_back(ToStdPath(path));
        }
        const QByteArray a = QByteArray::fromStdString(Crc(f->Path(QStringLiteral("a.gb"))));
        const QByteArray b = QByteArray::fromStdString(Crc(f->Path(QStringLiteral("b.gb"))));
        const auto game = [](const char* name, const char* cloneOf, const QByteArray& crc) {
            return QByteArray("<game name=\"") + name + "\"" +
                   (*cloneOf != 0 ? QByteArray(" cloneof=\"") + cloneOf + "\"" : QByteArray()) +
                   "><rom name=\"" + name + ".gb\" size=\"32768\" crc=\"" + crc + "\"/></game>\n";
        };
        QVERIFY(QDir().mkpath(DatFolder()));
        QVERIFY(WriteFile(DatFolder() + QStringLiteral("/a.xml"),
                          "<datafile><header><name>Clones</name></header>\n" +
                              game("Alpha (Japan)", "Alpha (USA)", "00000011") +
                              game("Alpha (USA)", "", a) +
                              game("Alpha (Europe)", "Alpha (Japan)", "00000012") +
                              game("Lone (Japan)", "Nothing (USA)", "00000013") + "</datafile>\n"));
        QVERIFY(WriteFile(
            DatFolder() + QStringLiteral("/b.dat"),
            "clrmamepro ( name \"More\" )\n"
            "game ( name \"Beta (Japan)\" cloneof \"Beta (USA)\" rom ( name \"b.gb\" "
            "size 32768 crc " +
                b +
                " ) )\n"
                "game ( name \"Beta (USA)\" rom ( name \"c.gb\" size 32768 crc "
                "00000021 ) )\n"
                "game ( name \"Omega\" rom ( name \"o.gb\" size 32768 crc 00000022 ) )\n"));
        QVERIFY(WriteFile(DatFolder() + QStringLiteral("/c.xml"),
                          "<datafile><header><name>Flat</name></header>\n" +
                              game("Alpha Again", "", a) + "</datafile>\n"));
        MainWindow& w = Make();
        w.SearchDats();
        const QStringList shown = w.CollectionWin()->TextBox()->Lines();
        QCOMPARE(
            shown.mid(0, 4),
            QStringList({QStringLiteral("\t所持ゲーム\t所持タイトル\t所持ROM\t不良コピー\tDAT"),
                         QStringLiteral("\t1/4\t1/2\t1/4\t0\tClones (a.xml)"),
                         QStringLiteral("\t1/3\t1/2\t1/3\t0\tMore (b.dat)"),
                         QStringLiteral("\t1/1\t-\t1/1\t0\tFlat (c.xml)")}));

        QStringList arguments{QStringLiteral("--dat"), DatFolder(),
                              QStringLiteral("--one-per-game"), QStringLiteral("USA")};
        for (const std::string& path : drop) {
            arguments.append(FromStd(path));
        }
        const Run run = RunProgram(QStringLiteral(ZIDER_SCAN_PROGRAM), arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("Clones: have 1 of 4 games, 3 missing\n"
                                "Clones: have 1 of 2 titles, 1 missing\n"
                                "More: have 1 of 3 games, 2 missing\n"
                                "More: have 1 of 2 titles, 1 missing\n"
                                "Flat: have 1 of 1 games, 0 missing\n"
                                "Flat: have 1 of 1 titles, 0 missing\n"));
    }

    // A DAT's name never leads its fixdat out of the folder "fixdat", and no fixdat
    // takes the place of a DAT loaded, even one linked there from the folder "dat".
    void fixdatsStayInTheirFolderAndOffTheDats() {
        QVERIFY(QDir().mkpath(DatFolder()));
        QVERIFY(QDir().mkpath(f->Path(QStringLiteral("fixdat"))));
        const QByteArray missing =
            "game ( name \"Lost\" rom ( name \"l.gb\" size 32768 crc 00000001 ) )\n";
        QVERIFY(WriteFile(DatFolder() + QStringLiteral("/a.dat"),
                          "clrmamepro ( name \"../../escape\" )\n" + missing));
        // A fixdat of an earlier run, loaded again as a DAT through a link.
        const QString earlier = f->Path(QStringLiteral("fixdat/Linked fixdat.xml"));
        const QByteArray earlierText = "clrmamepro ( name \"Linked\" )\n" + missing;
        QVERIFY(WriteFile(earlier, earlierText));
        QVERIFY(QFile::link(earlier, DatFolder() + QStringLiteral("/b.dat")));
        const QString rom = f->Path(QStringLiteral("x.gb"));
        QVERIFY(WriteFile(rom, SyntheticRom("X", 0x00, 9)));
        drop.push_back(ToStdPath(rom));
        MainWindow& w = Make();
        QCOMPARE(w.Dats().Files().size(), std::size_t{2});
        w.SearchDats();
        w.CollectionWin()->FixDatButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        const Box& box = f->prompter.boxes[0];
        QCOMPARE(box.icon, BoxIcon::Critical);
        QVERIFY2(box.text.contains(QStringLiteral("\n\n_._.._escape fixdat.xml\n\n")),
                 qPrintable(box.text));
        QVERIFY2(box.text.endsWith(
                     earlier +
                     QStringLiteral(" : 読み込んだDATファイルと同じファイルのため書き込みません")),
                 qPrintable(box.text));
        QCOMPARE(Contents(earlier), earlierText);
        QCOMPARE(FilesIn(f->Path(QStringLiteral("fixdat"))),
                 QStringList({"Linked fixdat.xml", "_._.._escape fixdat.xml"}));
        QCOMPARE(FilesIn(f->dir.path()), QStringList{"x.gb"});

        // The report is refused there too.
        chosen = DatFolder() + QStringLiteral("/a.dat");
        w.CollectionWin()->ReportButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QCOMPARE(f->prompter.boxes[1].icon, BoxIcon::Critical);
        QVERIFY(Contents(chosen).startsWith("clrmamepro"));
    }
};

QTEST_MAIN(CollectionOutputsTest)
#include "tst_collection_outputs.moc"
