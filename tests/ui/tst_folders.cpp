// Folders given to the main window, dropped on its list or named on its command line:
// the rows are the lister's over the same folder, in its order, and a walk that
// hangs never holds the window.
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app_text.h"
#include "command_line.h"
#include "core/paths.h"
#include "import/dropped_folders.h"
#include "import_session.h"
#include "main_fixture.h"
#include "progress_window.h"
#include "support/archive_writer.h"
#include "support/hung_share.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

std::vector<std::uint8_t> Bytes(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A collection as a collector keeps it: nested folders, a folder of archives, a
// link to a folder of ROMs elsewhere (not followed), names in Japanese, a file that
// is no ROM.
bool MakeCollection(const QString& root, const QString& elsewhere) {
    QDir dir;
    for (const char* sub : {"a/deeper", "archives", "ポケモン"}) {
        if (!dir.mkpath(root + "/" + QString::fromUtf8(sub))) {
            return false;
        }
    }
    if (!dir.mkpath(elsewhere) || !WriteFile(elsewhere + "/far.gb", SyntheticRom("FAR", 0))) {
        return false;
    }
    const bool written = WriteFile(root + "/b.gb", SyntheticRom("BEE", 0)) &&
                         WriteFile(root + "/a/z.gbc", SyntheticRom("ZED", 0x80)) &&
                         WriteFile(root + "/a/ワン.gb", SyntheticRom("ONE", 0)) &&
                         WriteFile(root + "/a/deeper/c.gb", SyntheticRom("CEE", 0)) &&
                         WriteFile(root + "/ポケモン/赤.gb", SyntheticRom("RED", 0)) &&
                         WriteFile(root + "/notes.txt", "x") &&
                         QFile::link(elsewhere, root + "/link");
    if (!written) {
        return false;
    }
    zider::test::WriteArchive(ToStdPath(root + "/archives/set.zip"),
                              zider::test::ArchiveKind::ZipDeflated,
                              {{"m1.gb", Bytes(SyntheticRom("MONE", 0))},
                               {"notes.txt", {'x'}},
                               {"sub/m2.gb", Bytes(SyntheticRom("MTWO", 0))}});
    zider::test::WriteArchive(ToStdPath(root + "/archives/set.7z"),
                              zider::test::ArchiveKind::SevenZip,
                              {{"三.gbc", Bytes(SyntheticRom("THREE", 0x80))}});
    return true;
}

// The FilePath of each row the lister writes for the folder, in its order; empty
// when it failed.
QStringList ListersPaths(const QString& folder) {
    QProcess p;
    p.start(QStringLiteral(ZIDER_SCAN_PROGRAM),
            {QStringLiteral("--json"), QStringLiteral("--path"), folder});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    QStringList paths;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            paths.append(QJsonDocument::fromJson(line).object().value("FilePath").toString());
        }
    }
    return paths;
}

// The rows' FilePaths in the order read: the bottom row first.
QStringList PathsAsRead(MainWindow& w) {
    QStringList out;
    for (int i = w.List().Count(); i >= 1; --i) {
        out.append(QString::fromStdString(w.List().Text(i, Column::FilePath)));
    }
    return out;
}

QStringList Labels(const ProgressWindow& progress) {
    return {progress.Label(0), progress.Label(1), progress.Label(2)};
}

}  // namespace

class FoldersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;

  private slots:
    void init() { f = std::make_unique<MainFixture>(); }
    void cleanup() { f.reset(); }

    // Dropped (a drag whose first path is the folder is taken) or named on the command
    // line, relative and with a separator at its end as a shell completes it: the
    // same rows as the lister's over the folder, in the same order.
    void aFolderGivesTheListersRowsInTheirOrder_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("dropped on the list") << true;
        QTest::newRow("named on the command line") << false;
    }
    void aFolderGivesTheListersRowsInTheirOrder() {
        QFETCH(bool, dropped);
        const QString root = f->Path("collection");
        QVERIFY(MakeCollection(root, f->Path("elsewhere")));
        const QStringList expected = ListersPaths(root);
        QCOMPARE(expected.size(), 8);
        MainWindow& w = f->Make();
        if (dropped) {
            auto mime = std::make_unique<QMimeData>();
            mime->setUrls({QUrl::fromLocalFile(root)});
            QVERIFY(Drop(w, mime.get()));
        } else {
            const QString before = QDir::currentPath();
            QVERIFY(QDir::setCurrent(f->dir.path()));
            ImportWhenShown(w, AbsolutePaths({"collection/"}));
            QVERIFY(QDir::setCurrent(before));
        }
        QTRY_COMPARE(w.List().Count(), static_cast<int>(expected.size()));
        QTRY_VERIFY(!w.Importing());
        QCOMPARE(PathsAsRead(w), expected);
        QCOMPARE(w.FoundCount(), 1);  // the folder itself, which makes no row
        QVERIFY(f->prompter.boxes.empty());
    }

    // A folder on a share that has stopped answering: the window keeps answering and
    // shows the walk, and Exit or Close ends the program at once with the walk
    // still blocked.
    void aHungFolderWalkNeverFreezesTheWindow_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("exit") << "exit";
        QTest::newRow("close") << "close";
    }
    void aHungFolderWalkNeverFreezesTheWindow() {
        QFETCH(QString, command);
        const QString share = f->Path("share");
        QVERIFY(QDir().mkpath(share));
        zider::test::HungShare hung;
        const std::shared_future<void> released = hung.Released();
        auto blocked = std::make_shared<std::atomic<bool>>(false);
        f->eventTurnMs = MainWindowOptions{}.eventTurnMs;
        f->folderWalk = [released, blocked](const std::string& folder, const FilesFound& found,
                                            std::vector<Error>&) {
            std::vector<std::string> run{JoinPath(folder, "one.gb")};
            found(run);
            *blocked = true;
            released.wait();
        };
        MainWindow& w = f->Make();
        w.List().InsertTop("old.gb", FakeRecord("OLD", "/old.gb"));
        const QStringList walking{share, QString::fromUtf8(kWalkingText), QStringLiteral("1")};
        int answeredWhileBlocked = 0;
        bool progressShown = false;
        int barMaximum = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!*blocked || !w.Importing() || Labels(*w.Progress()) != walking) {
                return;
            }
            if (++answeredWhileBlocked == 3) {
                progressShown = w.Progress()->isVisible();
                barMaximum = w.Progress()->Bar()->maximum();
                if (command == "exit") {
                    w.FileExit();
                } else {
                    f->prompter.answers = {true};
                    w.close();
                }
            }
        });
        poll.start(5);
        w.ImportPaths({ToStdPath(share), ToStdPath(f->Path("after.gb"))});
        poll.stop();
        const bool stillBlocked = hung.Open();

        QVERIFY(stillBlocked);
        QCOMPARE(answeredWhileBlocked, 3);
        QVERIFY(progressShown);
        QCOMPARE(barMaximum, 0);  // no range while the number of steps is unknown
        QVERIFY(!w.Importing());
        QCOMPARE(f->ended, 1);
        QVERIFY(!w.Progress()->isVisible());
        QCOMPARE(w.List().Count(), 1);  // nothing was checked
    }

    // The session on its own: the walk's reports, then the checking pass taking over
    // the labels and giving the bar its range.
    void theWalkIsShownUntilTheCheckingBegins() {
        ProgressWindow progress;
        QWidget list;
        ImportSession s(progress, list, 0, {});
        const QString walking = QString::fromUtf8(kWalkingText);
        s.PhaseBegun(ImportPhase::Begin, 0);
        s.FolderWalked("/roms/set", 0);
        s.RunPendingEvents();  // the first turn of a drop is a frame
        QCOMPARE(Labels(progress), (QStringList{"/roms/set", walking, "0"}));
        QCOMPARE(progress.Bar()->maximum(), 0);
        s.FolderWalked("/roms/set", 128);
        s.PhaseBegun(ImportPhase::Checking, 130);
        QCOMPARE(Labels(progress), (QStringList{"/roms/set", QString::fromUtf8(kCheckingText),
                                                QStringLiteral("128")}));
        QCOMPARE(progress.Bar()->maximum(), 130);
        s.StepBegun(ImportPhase::Checking, 1, 130, "/roms/set");
        s.PhaseBegun(ImportPhase::End, 0);
        QCOMPARE(Labels(progress), (QStringList{"/roms/set", QString::fromUtf8(kCheckingText),
                                                QStringLiteral("1/130")}));
    }
};

QTEST_MAIN(FoldersTest)
#include "tst_folders.moc"
