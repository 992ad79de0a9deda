// The window's rebuild against the lister's over the same files and DATs: its box
// tells the plan the lister's dry run prints, OK places under the chosen folder the
// very files the lister's --rebuild places (by copies or by hard links), Cancel
// writes nothing, and Close or Exit in its middle end it before its next file. The
// collection window's unknown.xml holds the bytes of the lister's --dir2dat.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "collection_window.h"
#include "core/digest.h"
#include "core/hashes.h"
#include "main_fixture.h"
#include "messages.h"
#include "program_runs.h"
#include "progress_window.h"
#include "support/archive_writer.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

namespace fs = std::filesystem;

Run RunProgram(const QStringList& arguments) {
    return zider::ui::test::RunProgram(QStringLiteral(ZIDER_SCAN_PROGRAM), arguments);
}

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

std::string CrcOf(const QByteArray& bytes) {
    RomHashes hashes;
    hashes.Add({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size())});
    return Crc32Text(hashes.Crc32());
}

// Every file under folder, hidden ones too, by its path below it, with its bytes.
std::map<QString, QByteArray> Tree(const QString& folder) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree[QDir(folder).relativeFilePath(path)] = Contents(path);
    }
    return tree;
}

// A Logiqx DAT named "Set": each game with its roms, each of 32768 bytes.
using Game = std::pair<QByteArray, std::vector<std::pair<QByteArray, std::string>>>;
QByteArray DatText(const std::vector<Game>& games) {
    QByteArray text = "<?xml version=\"1.0\"?>\n<datafile><header><name>Set</name></header>\n";
    for (const auto& [name, roms] : games) {
        text += "<game name=\"" + name + "\"><description>" + name + "</description>";
        for (const auto& [rom, crc] : roms) {
            text += "<rom name=\"" + rom + "\" size=\"32768\" crc=\"" +
                    QByteArray::fromStdString(crc) + "\"/>";
        }
        text += "</game>\n";
    }
    return text + "</datafile>\n";
}

// How many lines of the lister's dry run have the action; with member, only those
// whose source is an archive's member.
std::size_t Lines(const QByteArray& plan, const char* action, bool member = false) {
    std::size_t n = 0;
    for (const QByteArray& line : plan.split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() == 3 && cells[0] == action && (!member || cells[1].contains('|'))) {
            ++n;
        }
    }
    return n;
}

// The number after label in the lister's closing line ("placed 3, ...").
std::size_t Told(const QByteArray& err, const QByteArray& label) {
    const qsizetype at = err.lastIndexOf(label + ' ');
    if (at < 0) {
        return 9999;
    }
    QByteArray digits;
    for (qsizetype i = at + label.size() + 1; i < err.size() && std::isdigit(err[i]); ++i) {
        digits += err[i];
    }
    return digits.toULongLong();
}

}  // namespace

class RebuildTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    std::vector<std::string> drop;  // the ROM files and archives, in drop order
    QString chosen;                 // the stand-in folder chooser's answer
    RebuildChoice answer = RebuildChoice::Cancel;
    QStringList asked;  // the plans the box was shown

    QString DatFolder() const { return f->Path(QStringLiteral("dat")); }
    QString Roms() const { return f->Path(QStringLiteral("集め")); }

    QByteArray Rom(const QString& name, const QByteArray& title, std::uint8_t fill) {
        const QByteArray bytes = SyntheticRom(title, 0x00, fill);
        const QString path = Roms() + QLatin1Char('/') + name;
        if (!WriteFile(path, bytes)) {
            qWarning("cannot write %s", qPrintable(path));
        }
        drop.push_back(ToStdPath(path));
        return bytes;
    }

    // A game of one rom placed, a second copy of it (in place after the first), a
    // game of two roms, one of them in an archive, a member placed on its own, a
    // bad copy and an unknown file; the game "Delta" meets another file at its
    // target in each folder made by ExistingTarget.
    void WriteCollection() {
        QVERIFY(QDir().mkpath(Roms() + QStringLiteral("/copy")));
        const QByteArray a = Rom(QStringLiteral("a.gb"), "ALPHA", 1);
        Rom(QStringLiteral("copy/a.gb"), "ALPHA", 1);
        const QByteArray b = Rom(QStringLiteral("b.gbc"), "BETA", 2);
        Rom(QStringLiteral("Gamma (Japan).gb"), "GAMMA", 3);
        const QByteArray d = Rom(QStringLiteral("d.gb"), "DELTA", 4);
        Rom(QStringLiteral("u.gb"), "UNKNOWN", 6);
        const QByteArray b2 = SyntheticRom("BETA2", 0x00, 5);
        const QByteArray e = SyntheticRom("EPSILON", 0x00, 7);
        const QString pack = Roms() + QStringLiteral("/pack.zip");
        zider::test::WriteArchive(ToStdPath(pack), zider::test::ArchiveKind::ZipDeflated,
                                  {{"sub/b2.gbc", {b2.begin(), b2.end()}, false},
                                   {"sub/e.gb", {e.begin(), e.end()}, false}});
        drop.push_back(ToStdPath(pack));
        QVERIFY(QDir().mkpath(DatFolder()));
        QVERIFY(WriteFile(DatFolder() + QStringLiteral("/set.xml"),
                          DatText({{"Alpha", {{"a.gb", CrcOf(a)}}},
                                   {"Beta", {{"b.gbc", CrcOf(b)}, {"b2.gbc", CrcOf(b2)}}},
                                   {"Gamma (Japan)", {{"Gamma (Japan).gb", "00000003"}}},
                                   {"Delta", {{"d.gb", CrcOf(d)}}},
                                   {"Epsilon", {{"e.gb", CrcOf(e)}}}})));
    }

    // count ROMs, each a game of one rom of the DAT.
    void WriteMany(int count) {
        QVERIFY(QDir().mkpath(Roms()));
        std::vector<Game> games;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "r" + QByteArray::number(i) + ".gb";
            const QByteArray bytes = Rom(QString::fromLatin1(name), "ROM" + QByteArray::number(i),
                                         static_cast<std::uint8_t>(i));
            games.push_back({"Game " + QByteArray::number(i), {{name, CrcOf(bytes)}}});
        }
        QVERIFY(QDir().mkpath(DatFolder()));
        QVERIFY(WriteFile(DatFolder() + QStringLiteral("/set.xml"), DatText(games)));
    }

    static void ExistingTarget(const QString& out) {
        QVERIFY(QDir().mkpath(out + QStringLiteral("/Set")));
        QVERIFY(WriteFile(out + QStringLiteral("/Set/d.gb"), "another file"));
    }

    MainWindow& Make() {
        f->chooseFolder = [this](QWidget*, const QString&) { return chosen; };
        f->confirmRebuild = [this](QWidget*, const QString& plan) {
            asked.append(plan);
            return answer;
        };
        MainWindow& w = f->Make();
        w.ImportPaths(drop);
        return w;
    }

    Run Lister(QStringList arguments) {
        arguments.prepend(DatFolder());
        arguments.prepend(QStringLiteral("--dat"));
        for (const std::string& path : drop) {
            arguments.append(FromStd(path));
        }
        return RunProgram(arguments);
    }

  private slots:
    void init() {
        f = std::make_unique<MainFixture>();
        drop.clear();
        chosen.clear();
        answer = RebuildChoice::Cancel;
        asked.clear();
    }
    void cleanup() { f.reset(); }

    void okPlacesWhatTheListersRebuildPlaces_data() {
        QTest::addColumn<RebuildChoice>("choice");
        QTest::addColumn<QString>("option");
        QTest::newRow("copies") << RebuildChoice::Copy << QString();
        QTest::newRow("hard links") << RebuildChoice::Link << QStringLiteral("--link");
    }
    void okPlacesWhatTheListersRebuildPlaces() {
        QFETCH(RebuildChoice, choice);
        QFETCH(QString, option);
        WriteCollection();
        const std::map<QString, QByteArray> sources = Tree(Roms());
        const QString mine = f->Path(QStringLiteral("window out"));
        const QString theirs = f->Path(QStringLiteral("lister out"));
        ExistingTarget(mine);
        ExistingTarget(theirs);

        const Run dry = Lister({QStringLiteral("--rebuild"), theirs, QStringLiteral("--dry-run")});
        QCOMPARE(dry.status, 1);  // the conflict
        QStringList arguments{QStringLiteral("--rebuild"), theirs};
        if (!option.isEmpty()) {
            arguments.append(option);
        }
        const Run run = Lister(arguments);
        QCOMPARE(run.status, 1);

        MainWindow& w = Make();
        QVERIFY(f->prompter.boxes.empty());
        // Sorted, the list's order is not the order the rows were read in.
        w.List().SortByColumn(static_cast<int>(Column::CartName));
        chosen = mine;
        answer = choice;
        w.FileRebuild();

        // The box told the plan the dry run printed.
        QCOMPARE(asked.size(), 1);
        const RebuildPlanned planned{mine,
                                     Lines(dry.out, "copy"),
                                     Lines(dry.out, "copy", true),
                                     Lines(dry.out, "in-place"),
                                     Lines(dry.out, "conflict"),
                                     Told(dry.err, "BAD"),
                                     Told(dry.err, "BadDump"),
                                     Told(dry.err, "UnKnown")};
        QCOMPARE(planned.place, std::size_t{4});
        QCOMPARE(planned.members, std::size_t{2});
        QCOMPARE(planned.inPlace, std::size_t{1});
        QCOMPARE(planned.conflicts, std::size_t{1});
        QCOMPARE(planned.bad, std::size_t{1});
        QCOMPARE(planned.unknown, std::size_t{1});
        QCOMPARE(asked.front(), RebuildPlanText(planned));

        // The same files with the same bytes, the sources untouched.
        QCOMPARE(Tree(mine), Tree(theirs));
        QCOMPARE(Tree(Roms()), sources);
        QVERIFY(QFileInfo::exists(mine + QStringLiteral("/Set/Beta/b2.gbc")));
        const auto linked = [&](const char* placed, const char* source) {
            return fs::equivalent(ToStdPath(mine + QLatin1Char('/') + QLatin1String(placed)),
                                  ToStdPath(Roms() + QLatin1Char('/') + QLatin1String(source)));
        };
        QCOMPARE(linked("Set/a.gb", "a.gb"), choice == RebuildChoice::Link);
        QCOMPARE(linked("Set/Beta/b.gbc", "b.gbc"), choice == RebuildChoice::Link);
        QCOMPARE(fs::hard_link_count(ToStdPath(mine + QStringLiteral("/Set/e.gb"))),
                 std::uintmax_t{1});

        // The box at the end: the counts the lister told, and the conflict's paths.
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        const Box& box = f->prompter.boxes.back();
        QCOMPARE(box.icon, BoxIcon::Critical);
        RebuildDone done{mine, Told(run.err, "placed"), Told(run.err, "place"), {}, {}, false};
        QCOMPARE(done.placed, std::size_t{4});
        QCOMPARE(Told(run.err, "conflicts"), std::size_t{1});
        QCOMPARE(Told(run.err, "failed"), std::size_t{0});
        done.conflicts.append(RebuildConflictLine(ToStdPath(Roms() + QStringLiteral("/d.gb")),
                                                  ToStdPath(mine + QStringLiteral("/Set/d.gb")),
                                                  {}));
        QCOMPARE(box.text, RebuildDoneText(done, 20));

        // Again: everything is in place now, and nothing is written over.
        asked.clear();
        w.FileRebuild();
        QVERIFY(asked.front().contains(QStringLiteral("置くファイル: 0件")));
        QVERIFY(asked.front().contains(QStringLiteral("既に置かれている: 5件")));
        QCOMPARE(Tree(mine), Tree(theirs));
    }

    // Cancel at the folder or at the plan writes nothing; without DATs nothing is asked.
    void cancelWritesNothing() {
        WriteCollection();
        const QString out = f->Path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        MainWindow& w = Make();
        w.FileRebuild();  // no folder chosen
        QVERIFY(asked.isEmpty());
        chosen = out;
        answer = RebuildChoice::Cancel;
        w.FileRebuild();
        QCOMPARE(asked.size(), 1);
        QVERIFY(Tree(out).empty());
        QVERIFY(
            QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QVERIFY(f->prompter.boxes.empty());

        f = std::make_unique<MainFixture>();
        drop.clear();
        asked.clear();
        MainWindow& empty = Make();
        empty.FileRebuild();
        QVERIFY(asked.isEmpty());
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes.back().text, RebuildNoDatsText());
    }

    // Close or Exit while files are being placed: the rebuild stops before its next
    // file, every file placed is whole, no temporary file is left, and the program ends.
    void closeOrExitEndsTheRebuildAtOnce_data() {
        QTest::addColumn<bool>("exit");
        QTest::newRow("Exit") << true;
        QTest::newRow("the window's close") << false;
    }
    void closeOrExitEndsTheRebuildAtOnce() {
        QFETCH(bool, exit);
        constexpr int kFiles = 200;
        WriteMany(kFiles);
        const QString out = f->Path(QStringLiteral("out"));
        std::atomic<bool> entered{false};
        std::atomic<bool> released{false};
        // The first steps wait until the end has been asked for: the rebuild is then
        // surely in its middle.
        f->rebuildStep = [&] {
            entered = true;
            for (int i = 0; i < 20000 && !released; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        MainWindow& w = Make();
        QCOMPARE(w.List().Count(), kFiles);
        chosen = out;
        answer = RebuildChoice::Copy;
        f->prompter.answers.push_back(true);  // the close's question
        QTimer ender;
        ender.setInterval(1);
        connect(&ender, &QTimer::timeout, this, [&] {
            if (!entered) {
                return;
            }
            ender.stop();
            QVERIFY(w.Progress()->isVisible());
            if (exit) {
                w.FileExit();
            } else {
                w.close();
            }
            released = true;
        });
        ender.start();
        w.FileRebuild();
        QVERIFY(released);
        QCOMPARE(f->ended, 1);
        QVERIFY(w.Ending());
        const std::map<QString, QByteArray> placed = Tree(out);
        QVERIFY2(placed.size() < std::size_t{kFiles / 2},
                 qPrintable(QString::number(placed.size())));
        for (const auto& [path, bytes] : placed) {
            QVERIFY2(!QFileInfo(path).fileName().startsWith(QLatin1Char('.')), qPrintable(path));
            const QString source =
                Roms() + QStringLiteral("/r") +
                path.section(QLatin1Char(' '), 1).section(QLatin1Char('.'), 0, 0) +
                QStringLiteral(".gb");
            QCOMPARE(bytes, Contents(source));
        }
        // No box of the rebuild's end: the program is ending.
        QCOMPARE(f->prompter.boxes.size(), exit ? std::size_t{0} : std::size_t{1});
    }

    // The collection window's button: the bytes of --dir2dat into the program folder.
    void unknownDatIsTheListersDir2Dat() {
        WriteCollection();
        const QString theirs = f->Path(QStringLiteral("lister unknown.xml"));
        QCOMPARE(Lister({QStringLiteral("--dir2dat"), theirs}).status, 0);
        MainWindow& w = Make();
        w.List().SortByColumn(static_cast<int>(Column::CartName));
        w.SearchDats();
        CollectionWindow* c = w.CollectionWin();
        QVERIFY(c != nullptr && c->isVisible());
        c->UnknownDatButton()->click();
        const QString mine = f->Path(QStringLiteral("unknown.xml"));
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes.back().icon, BoxIcon::None);
        QCOMPARE(f->prompter.boxes.back().text, SavedText(ToStdPath(mine)));
        QCOMPARE(Contents(mine), Contents(theirs));
        QVERIFY(Contents(mine).contains("<rom name=\"u.gb\""));
        QVERIFY(Contents(mine).contains("Gamma (Japan).gb"));

        // Every row known: nothing to write, and the file of before is left as it is.
        QVERIFY(QFile::remove(mine));
        w.List().Clear();
        w.ImportPaths({drop[0]});
        c->UnknownDatButton()->click();
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        QCOMPARE(f->prompter.boxes.back().text, NothingUnknownText());
        QVERIFY(!QFileInfo::exists(mine));
    }
};

QTEST_MAIN(RebuildTest)
#include "tst_rebuild.moc"
