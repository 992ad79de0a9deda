// The drop import as the main window runs it: a synthesised drop onto the list, a
// gb.dat in a temporary program folder, and menu commands that arrive mid-import.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <variant>

#include "app_text.h"
#include "core/checksum.h"
#include "core/codepage.h"
#include "files/read_path.h"
#include "files/read_rom.h"
#include "import/import.h"
#include "import_session.h"
#include "list_views.h"
#include "main_fixture.h"
#include "progress_window.h"
#include "save_dialog.h"
#include "search_window.h"
#include "support/hung_share.h"
#include "version_window.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

// The title and key a gb.dat line must carry to name the file's row.
std::string TitleAndKeyOf(const QString& path) {
    const RomReadResult r = ReadRomInfo(path.toStdString());
    const auto* record = std::get_if<RomRecord>(&r);
    return record != nullptr ? record->CartName + "," + ChecksumKey(record->CheckSum)
                             : std::string();
}

QStringList Names(MainWindow& w) {
    QStringList out;
    for (int i = 1; i <= w.List().Count(); ++i) {
        out.append(QString::fromStdString(w.List().Name(i)));
    }
    return out;
}

std::vector<std::string> StdPaths(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& p : paths) {
        out.push_back(ToStdPath(p));
    }
    return out;
}

QMimeData* UrlsOf(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) {
        urls.append(QUrl::fromLocalFile(p));
    }
    mime->setUrls(urls);
    return mime;
}

// Lab(0) to Lab(2).
QStringList Labels(const ProgressWindow& progress) {
    return {progress.Label(0), progress.Label(1), progress.Label(2)};
}

// Runs action at the n-th time the import lets events through (1 = the first).
void AtEventTurn(MainWindow& w, int n, std::function<void()> action) {
    if (n <= 1) {
        QMetaObject::invokeMethod(&w, std::move(action), Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        &w, [&w, n, action] { AtEventTurn(w, n - 1, action); }, Qt::QueuedConnection);
}

// Runs action at the first time the import lets events through, from the n-th on, at
// which ready() holds; each time it does not, it asks again at the next. Never once
// the import is over.
void AtEventTurnOnceReady(MainWindow& w, int n, std::function<bool()> ready,
                          std::function<void()> action) {
    AtEventTurn(w, n, [&w, ready, action] {
        if (!w.Importing()) {
            return;
        }
        if (ready()) {
            action();
            return;
        }
        AtEventTurnOnceReady(w, 1, ready, action);
    });
}

}  // namespace

class ImportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    QString alpha, beta, gamma;

    void WriteRoms() {
        alpha = f->Path("alpha.gb");
        beta = f->Path("beta.gbc");
        gamma = f->Path("GAMMA.GB");
        QVERIFY(WriteFile(alpha, SyntheticRom("ALPHA", 0x00, 1)));
        QVERIFY(WriteFile(beta, SyntheticRom("BETA", 0x80, 2)));
        QVERIFY(WriteFile(gamma, SyntheticRom("GAMMA", 0x00, 3)));
    }

    void WriteGbDat() {
        const std::string dat = "ベータ," + TitleAndKeyOf(beta) + ",remark\r\nAlpha Game," +
                                TitleAndKeyOf(alpha) + ",\r\n";
        QVERIFY(WriteFile(f->Path("gb.dat"), QByteArray::fromStdString(codepage::Encode(dat))));
    }

  private slots:
    void init() {
        f = std::make_unique<MainFixture>();
        WriteRoms();
    }
    void cleanup() { f.reset(); }

    void dropImportsInOrderAndNamesTheNewRows() {
        WriteGbDat();
        QVERIFY(QDir(f->dir.path()).mkdir("folder.gb"));
        QVERIFY(WriteFile(f->Path("notes.txt"), "x"));
        MainWindow& w = f->Make();
        std::unique_ptr<QMimeData> mime(
            UrlsOf({gamma, f->Path("notes.txt"), alpha, f->Path("folder.gb"), beta, alpha}));
        QVERIFY(Drop(w, mime.get()));
        QTRY_COMPARE(w.List().Count(), 3);
        QTRY_VERIFY(!w.Importing());

        // Last dropped on top; names from gb.dat where they match.
        QCOMPARE(Names(w), (QStringList{"ベータ", "Alpha Game", "GAMMA.GB"}));
        QCOMPARE(QString::fromStdString(w.List().Text(1, Column::FilePath)), beta);
        QCOMPARE(w.List().IconKey(1), std::string_view("GB"));
        QCOMPARE(w.List().IconKey(2), std::string_view("GB1"));
        QCOMPARE(w.FoundCount(), 3);  // notes.txt, folder.gb, alpha.gb again
        QVERIFY(w.Users().ListLoaded());

        QVERIFY(!w.Progress()->isVisible());
        QVERIFY(w.RomView()->isVisible());
        QVERIFY(w.Progress()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w.Progress()->Label(0), alpha);
        QCOMPARE(w.Progress()->Label(1), QString::fromUtf8(kRenamingText));
        QCOMPARE(w.Progress()->Label(2), QStringLiteral("3/3"));
        QCOMPARE(w.Progress()->Bar()->maximum(), 3);
        QCOMPARE(w.Progress()->Bar()->value(), 3);
        QVERIFY(w.Progress()->updatesEnabled());  // painting is held back only while importing

        // One critical box naming the file that could not be read, with a reason.
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        const Box& b = f->prompter.boxes[0];
        QCOMPARE(b.icon, BoxIcon::Critical);
        QVERIFY(b.text.contains(f->Path("folder.gb") + " : "));
        QVERIFY(!b.text.contains(QStringLiteral("notes.txt")));
    }

    void aDropWithoutALocalPathDoesNothing() {
        MainWindow& w = f->Make();
        QMimeData text;
        text.setText(QStringLiteral("/tmp/a.gb"));
        QVERIFY(!Drop(w, &text));
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.org/a.gb"))});
        QVERIFY(!Drop(w, &remote));
        QTest::qWait(20);
        QCOMPARE(w.List().Count(), 0);
        QVERIFY(!w.Users().ListLoaded());
        QVERIFY(w.Progress()->Label(1).isEmpty());
        QVERIFY(f->prompter.boxes.empty());
    }

    void anUnreadableGbDatIsReportedOnce() {
        QVERIFY(QDir(f->dir.path()).mkdir("gb.dat"));
        MainWindow& w = f->Make();
        w.ImportPaths(StdPaths({alpha}));
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(f->prompter.boxes[0].icon, BoxIcon::Critical);
        w.ImportPaths(StdPaths({beta}));
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QCOMPARE(Names(w), (QStringList{"beta.gbc", "alpha.gb"}));
    }

    void deletingBetweenStepsRenamesOnlyThisDropsRows() {
        WriteGbDat();
        MainWindow& w = f->Make();
        // An older row with the same title and key as beta: never renamed by this drop.
        const RomReadResult old = ReadRomInfo(beta.toStdString());
        RomRecord record = std::get<RomRecord>(old);
        record.FilePath = "/elsewhere/beta.gbc";
        w.List().InsertTop("old.gbc", record);
        // After alpha is in, remove it (the selected position 1) before beta comes.
        AtEventTurn(w, 2, [&w] {
            QVERIFY(w.Importing());
            w.List().SetSelectedIndex(1);
            w.EditSelect();
        });
        w.ImportPaths(StdPaths({alpha, beta}));
        QCOMPARE(Names(w), (QStringList{"ベータ", "old.gbc"}));
    }

    void commandsDuringAnImportKeepTheList_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("clear") << "clear";
        QTest::newRow("save dialog") << "save";
        QTest::newRow("version window") << "version";
        QTest::newRow("search") << "search";
    }
    void commandsDuringAnImportKeepTheList() {
        QFETCH(QString, command);
        WriteGbDat();
        MainWindow& w = f->Make();
        w.List().InsertTop("old.gb", FakeRecord("OLD", "/old.gb"));
        bool ran = false;
        AtEventTurn(w, 2, [&] {
            ran = w.Importing();
            if (command == "clear") {
                f->prompter.answers = {true};
                w.EditClear();
            } else if (command == "save") {
                QTimer::singleShot(0, [] {
                    if (auto* d = qobject_cast<SaveDialog*>(QApplication::activeModalWidget())) {
                        d->OkButton()->click();
                    }
                });
                w.FileSave();
            } else if (command == "version") {
                QTimer::singleShot(0, [] {
                    if (auto* v = qobject_cast<VersionWindow*>(QApplication::activeModalWidget())) {
                        v->CloseButton()->click();
                    }
                });
                w.HelpApp();
            } else {
                w.SearchNot();
                w.SearchWin()->SearchButton()->click();
            }
        });
        w.ImportPaths(StdPaths({alpha, beta, gamma}));
        QVERIFY(ran);
        QVERIFY(!w.Importing());
        QVERIFY(w.RomView()->isVisible());
        QVERIFY(!w.Progress()->isVisible());
        if (command == "clear") {
            // alpha went with the clear; the rows inserted afterwards stay and are named.
            QCOMPARE(Names(w), (QStringList{"GAMMA.GB", "ベータ"}));
            // The question belonged to the top-most progress window, so that it stood
            // above it.
            QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
            QCOMPARE(f->prompter.boxes[0].parent, static_cast<QWidget*>(w.Progress()));
        } else {
            QCOMPARE(Names(w), (QStringList{"GAMMA.GB", "ベータ", "Alpha Game", "old.gb"}));
        }
        QCOMPARE(f->ended, 0);
    }

    void closingOrExitDuringAnImportEndsAfterItReturns_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("close, OK") << "close";
        QTest::newRow("exit") << "exit";
        QTest::newRow("close, Cancel") << "cancel";
    }
    void closingOrExitDuringAnImportEndsAfterItReturns() {
        QFETCH(QString, command);
        MainWindow& w = f->Make();
        w.List().InsertTop("old.gb", FakeRecord("OLD", "/old.gb"));
        int endedDuringImport = -1;
        AtEventTurn(w, 2, [&] {
            if (command == "exit") {
                QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
            } else {
                f->prompter.answers = {command == "close"};
                w.close();
            }
            endedDuringImport = f->ended;
        });
        w.ImportPaths(StdPaths({alpha, beta, gamma}));
        QCOMPARE(endedDuringImport, 0);
        QVERIFY(!w.Importing());
        QVERIFY(w.List().Count() >= 1);
        if (command != "exit") {
            // Asked above the top-most progress window, by belonging to it.
            QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
            QCOMPARE(f->prompter.boxes[0].parent, static_cast<QWidget*>(w.Progress()));
        }
        if (command == "cancel") {
            QCOMPARE(f->ended, 0);
            QVERIFY(w.isVisible());
            QCOMPARE(w.List().Count(), 4);
        } else {
            QCOMPARE(f->ended, 1);
            QVERIFY(w.Ending());
            // The import stopped early: not every file was read.
            QVERIFY(w.List().Count() < 4);
        }
        if (command == "close") {
            QVERIFY(!w.isVisible());
        }
        // Nothing more is imported once the program is ending.
        const int rows = w.List().Count();
        w.ImportPaths(StdPaths({f->Path("late.gb")}));
        QCOMPARE(w.List().Count(), rows);
    }

    // With the program's own pacing, events run every few milliseconds all through a
    // long drop, not only at its first step: a command, run at the first turn from the
    // second on that finds rows in the list, clears the list while the checking pass
    // is still going.
    void aCommandTakesEffectWhileALongDropIsChecked() {
        constexpr int kFiles = 3000;
        // Headers alone: each file is read whole, and a small one keeps the folder small.
        const QByteArray header = SyntheticRom("MANY", 0x00).left(0x150);
        QStringList paths;
        for (int i = 0; i < kFiles; ++i) {
            paths.append(f->Path(QStringLiteral("many%1.gb").arg(i)));
            QVERIFY(WriteFile(paths.back(), header));
        }
        f->eventTurnMs = MainWindowOptions{}.eventTurnMs;
        QVERIFY(f->eventTurnMs > 0);
        MainWindow& w = f->Make();
        bool duringImport = false;
        int rowsCleared = -1;
        AtEventTurnOnceReady(
            w, 2, [&w] { return w.List().Count() > 0; },
            [&] {
                duringImport = w.Importing();
                rowsCleared = w.List().Count();
                f->prompter.answers = {true};
                w.EditClear();
            });
        w.ImportPaths(StdPaths(paths));

        QVERIFY(duringImport);
        QVERIFY(rowsCleared > 0);
        QVERIFY(rowsCleared < kFiles);
        // The rows read after the clear are all there is.
        QCOMPARE(w.List().Count(), kFiles - rowsCleared);
        QCOMPARE(QString::fromStdString(w.List().Text(w.List().Count(), Column::FilePath)),
                 paths[rowsCleared]);
        QVERIFY(!w.Importing());
    }

    // A read that never answers (a network share gone quiet): the window goes on
    // answering while the import waits for it, and Exit ends the import and the
    // program with the read still blocked.
    void aHungReadNeverFreezesTheWindowAndExitEndsIt() {
        WriteRoms();
        const QString hung = f->Path("hung.gb");
        QVERIFY(WriteFile(hung, SyntheticRom("HUNG", 0x00)));
        zider::test::HungShare share;
        const std::shared_future<void> released = share.Released();
        auto blocked = std::make_shared<std::atomic<bool>>(false);
        f->eventTurnMs = MainWindowOptions{}.eventTurnMs;
        f->pathReader = [released, blocked](const std::string& path, const ReadOptions& options,
                                            const MemberBegun& member) {
            if (path.ends_with("hung.gb")) {
                *blocked = true;
                released.wait();
            }
            return ReadPath(path, options, member);
        };
        MainWindow& w = f->Make();
        int answeredWhileBlocked = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (*blocked && w.Importing()) {
                // A command of the user's, taken while the read hangs.
                if (++answeredWhileBlocked == 3) {
                    w.FileExit();
                }
            }
        });
        poll.start(5);
        w.ImportPaths(StdPaths({alpha, hung, beta}));
        poll.stop();
        const bool stillBlocked = *blocked && share.Open();

        QCOMPARE(answeredWhileBlocked, 3);
        QVERIFY(stillBlocked);
        QVERIFY(!w.Importing());
        QCOMPARE(f->ended, 1);
        QCOMPARE(w.List().Count(), 1);  // alpha only: the import stopped at the hung file
    }

    // gb.dat and the DATs on a share that never answers: the window goes on
    // answering while they are read, and Exit or Close ends the program at once,
    // every window gone from the screen, with the read still blocked.
    void aHungListReadNeverFreezesTheWindow_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("exit") << "exit";
        QTest::newRow("close") << "close";
    }
    void aHungListReadNeverFreezesTheWindow() {
        QFETCH(QString, command);
        WriteRoms();
        zider::test::HungShare hung;
        const std::shared_future<void> released = hung.Released();
        auto blocked = std::make_shared<std::atomic<bool>>(false);
        f->eventTurnMs = MainWindowOptions{}.eventTurnMs;
        f->listReader = [released, blocked](const std::string& folder, bool users, bool dats) {
            *blocked = true;
            released.wait();
            return ReadListFiles(folder, users, dats);
        };
        MainWindow& w = f->Make();
        // A side window open beside the list: Exit takes it too.
        w.SearchNot();
        QVERIFY(w.SearchWin()->isVisible());
        int answeredWhileBlocked = 0;
        bool progressShown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (*blocked && w.Importing() && ++answeredWhileBlocked == 3) {
                progressShown = w.Progress()->isVisible();
                if (command == "exit") {
                    w.FileExit();
                } else {
                    f->prompter.answers = {true};
                    w.close();
                }
            }
        });
        poll.start(5);
        w.ImportPaths(StdPaths({alpha, beta}));
        poll.stop();
        const bool stillBlocked = hung.Open();

        QVERIFY(stillBlocked);
        QCOMPARE(answeredWhileBlocked, 3);
        QVERIFY(progressShown);
        QVERIFY(!w.Importing());
        QCOMPARE(f->ended, 1);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.Progress()->isVisible());
        QVERIFY(!w.SearchWin()->isVisible());
        // Every file was read; the rows were never named, and nothing was reported.
        QCOMPARE(w.List().Count(), 2);
        QVERIFY(f->prompter.boxes.size() <= 1);
    }

    // The session on its own, fed the reports of a drop of three paths that inserts
    // two rows, and what the windows show after each. The progress window still holds
    // the texts of an earlier drop at first.
    void theWindowsFollowTheImportsReports() {
        ProgressWindow progress;
        QWidget list;
        list.show();
        const QString checking = QString::fromUtf8(kCheckingText);
        const QString renaming = QString::fromUtf8(kRenamingText);
        progress.SetLabel(ProgressWindow::kPathLabel, QStringLiteral("/old/z.gb"));
        progress.SetLabel(ProgressWindow::kPhaseLabel, renaming);
        progress.SetLabel(ProgressWindow::kCounterLabel, QStringLiteral("9/9"));
        const QStringList paths{"/roms/a.gb", "/roms/b.gb", "/roms/c.gb"};
        {
            ImportSession s(progress, list, 0, {});
            QVERIFY(!s.Cancelled());
            s.PhaseBegun(ImportPhase::Begin, 0);
            QVERIFY(progress.isVisible());
            QVERIFY(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QVERIFY(list.isHidden());
            // The old path is gone once the window is up; the phase changes after.
            QCOMPARE(Labels(progress), (QStringList{QString(), renaming, "9/9"}));

            s.PhaseBegun(ImportPhase::Checking, 3);
            QCOMPARE(Labels(progress), (QStringList{QString(), checking, "9/9"}));
            QCOMPARE(progress.Bar()->maximum(), 3);
            for (int k = 1; k <= 3; ++k) {
                s.StepBegun(ImportPhase::Checking, k, 3, paths[k - 1].toStdString());
                s.RunPendingEvents();
                if (k == 1) {  // the first turn of a drop is a frame as well
                    QCOMPARE(Labels(progress), (QStringList{paths[0], checking, "1/3"}));
                    QCOMPARE(progress.Bar()->value(), 1);
                }
            }

            // Frame or not, the last checking step is in before the range changes.
            s.PhaseBegun(ImportPhase::Renaming, 2);
            QCOMPARE(Labels(progress), (QStringList{paths[2], renaming, "3/3"}));
            QCOMPARE(progress.Bar()->maximum(), 2);
            for (int j = 1; j <= 2; ++j) {
                s.RunPendingEvents();
                s.StepBegun(ImportPhase::Renaming, j, 2, {});
            }
            QVERIFY(list.isHidden());
            s.PhaseBegun(ImportPhase::End, 0);
            QVERIFY(!progress.isVisible());
            QVERIFY(list.isVisible());
            // The rename pass leaves the last dropped path in place.
            QCOMPARE(Labels(progress), (QStringList{paths[2], renaming, "2/2"}));
            QCOMPARE(progress.Bar()->value(), 2);
            QVERIFY(progress.updatesEnabled());
        }
        QCOMPARE(Labels(progress), (QStringList{paths[2], renaming, "2/2"}));
    }

    // An import told to stop returns without its End: the session, going, still
    // shows the last step it was given and lets the window paint again.
    void aSessionLeftEarlyShowsItsLastStep() {
        ProgressWindow progress;
        QWidget list;
        bool ending = false;
        {
            ImportSession s(progress, list, 0, [&ending] { return ending; });
            s.PhaseBegun(ImportPhase::Begin, 0);
            s.PhaseBegun(ImportPhase::Checking, 3);
            s.StepBegun(ImportPhase::Checking, 1, 3, "/roms/a.gb");
            s.RunPendingEvents();
            QVERIFY(!s.Cancelled());
            s.StepBegun(ImportPhase::Checking, 2, 3, "/roms/b.gb");
            ending = true;
            s.RunPendingEvents();
            QVERIFY(s.Cancelled());
        }
        QVERIFY(progress.isVisible());
        QCOMPARE(Labels(progress),
                 (QStringList{"/roms/b.gb", QString::fromUtf8(kCheckingText), "2/3"}));
        QCOMPARE(progress.Bar()->value(), 2);
        QVERIFY(progress.updatesEnabled());
    }
};

QTEST_MAIN(ImportTest)
#include "tst_import.moc"
