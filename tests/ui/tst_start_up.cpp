// How the program starts: its command line, the program folder of a portable and of
// an installed copy, and the files named on the command line imported once shown.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "command_line.h"
#include "core/error.h"
#include "files/native_path.h"
#include "files/program_folder.h"
#include "main_fixture.h"
#include "messages.h"
#include "program_folder.h"
#include "progress_window.h"
#include "qt_paths.h"
#include "save_dialog.h"
#include "support/files.h"
#include "support/options.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

namespace {

using Args = std::vector<std::string>;

// The program name goes in first, as in a real argument vector, so the rows below list only what
// follows it. The views point into args and hold no copy, so args has to outlive the call.
CommandLine Parse(const Args& args) {
    std::vector<std::string_view> views{"zider5"};
    views.insert(views.end(), args.begin(), args.end());
    return ParseCommandLine(views);
}

// Folders and files by their bytes: a name that is not UTF-8 would not survive a
// trip through QString.
bool MakeFolder(const std::string& path) {
    // With an error code the filesystem calls report failure instead of throwing. The result of
    // the creation is not looked at: the answer comes from the check afterwards, so a folder that
    // was already there counts as made, and a file of that name does not.
    std::error_code ec;
    std::filesystem::create_directories(NativePath(path), ec);
    return std::filesystem::is_directory(NativePath(path), ec);
}

// A file at path, its folders made first.
bool Touch(const std::string& path) {
    // The parent is taken as a native path and turned back into bytes, so a folder such as
    // "pre\xff" is created under exactly that name.
    if (!MakeFolder(PathString(NativePath(path).parent_path()))) {
        return false;
    }
    std::ofstream out(NativePath(path));
    out << "x";
    // A stream that could not be opened also fails the write, so this one test covers both.
    return static_cast<bool>(out);
}

std::string Std(const QString& path) {
    return ToStdPath(path);
}

// An environment variable as it was, put back when the test ends, failed or not.
class SavedVariable {
  public:
    explicit SavedVariable(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;
    ~SavedVariable() { had_ ? qputenv(name_, value_) : qunsetenv(name_); }

  private:
    const char* name_;
    bool had_;
    QByteArray value_;
};

}  // namespace

// Test columns are kept as QVariant values, so addColumn and QFETCH need these types registered.
// The macro specializes a Qt template and has to stand at global scope, outside the namespace
// above and before the first use.
Q_DECLARE_METATYPE(Args)
Q_DECLARE_METATYPE(CommandLine::Action)

class StartUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;

  private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the windows, message boxes or files of the one before.
    void init() { f = std::make_unique<MainFixture>(); }
    void cleanup() { f.reset(); }

    // Neither the args nor the toolkit column holds the program name; commandLine() and Parse()
    // add it.
    void commandLine_data() {
        QTest::addColumn<Args>("args");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<Args>("paths");
        QTest::addColumn<Args>("toolkit");
        using A = CommandLine::Action;
        QTest::newRow("nothing") << Args{} << A::Run << Args{} << Args{};
        QTest::newRow("files in order") << Args{"/r/b.gb", "a.gbc", "/r/c.zip"} << A::Run
                                        << Args{"/r/b.gb", "a.gbc", "/r/c.zip"} << Args{};
        // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so any trip through decoded text
        // would change this path and fail the row.
        QTest::newRow("bytes kept")
            << Args{"/r/\xff\xfe.gb"} << A::Run << Args{"/r/\xff\xfe.gb"} << Args{};
        QTest::newRow("version") << Args{"/r/a.gb", "--version"} << A::Version << Args{"/r/a.gb"}
                                 << Args{};
        QTest::newRow("help") << Args{"-h"} << A::Help << Args{} << Args{};
        // One unknown option empties the list of paths: /r/a.gb is not kept, whether it comes
        // after the bad option as here or before it as in the next row.
        QTest::newRow("unknown long option")
            << Args{"--bogus", "/r/a.gb"} << A::Usage << Args{} << Args{};
        QTest::newRow("unknown short option")
            << Args{"/r/a.gb", "-x"} << A::Usage << Args{} << Args{};
        // Without the leading -- the first of these would ask for the version and the second would
        // be a usage error; after it both come back as paths, and the -- itself is dropped.
        QTest::newRow("after -- every argument is a file")
            << Args{"--", "--version", "-x"} << A::Run << Args{"--version", "-x"} << Args{};
        QTest::newRow("a lone dash is a file") << Args{"-"} << A::Run << Args{"-"} << Args{};
        // Three shapes of option are mixed here: -platform takes the next argument as its value,
        // --style=fusion carries its value itself, and -reverse has none. Only /r/a.gb is left as
        // a path, and the four toolkit arguments keep their order.
        QTest::newRow("Qt's options go to Qt with their values")
            << Args{"-platform", "offscreen", "/r/a.gb", "--style=fusion", "-reverse"} << A::Run
            << Args{"/r/a.gb"} << Args{"-platform", "offscreen", "--style=fusion", "-reverse"};
        QTest::newRow("a Qt option's value is never a file")
            << Args{"-style", "x.gb"} << A::Run << Args{} << Args{"-style", "x.gb"};
    }
    void commandLine() {
        QFETCH(Args, args);
        QFETCH(CommandLine::Action, action);
        QFETCH(Args, paths);
        QFETCH(Args, toolkit);
        const CommandLine c = Parse(args);
        QCOMPARE(c.action, action);
        // These two actions end the program before any file is opened or Qt is started, so their
        // rows are compared by the action alone.
        if (action == CommandLine::Action::Version || action == CommandLine::Action::Help) {
            return;
        }
        QCOMPARE(c.paths, paths);
        // The toolkit arguments are a complete argument vector, with the program name in front
        // even when no Qt option was given.
        toolkit.insert(toolkit.begin(), "zider5");
        QCOMPARE(c.toolkitArguments, toolkit);
        // An error text comes with Usage and with nothing else that reaches this line: a Run must
        // leave it empty.
        QCOMPARE(c.error.empty(), action != CommandLine::Action::Usage);
    }

    void relativePathsJoinTheCurrentFolder() {
        QTemporaryDir dir;
        // The current folder belongs to the whole process, so it is put back before the final
        // comparison; a failing QCOMPARE returns at once and would leave later tests in a removed
        // folder.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // Read back from the system instead of taken from dir, because the two can be spelled
        // differently when the temporary folder is reached through a link.
        const std::string here = Std(QDir::currentPath());
        const Args got = AbsolutePaths({"a.gb", "./sub/\xff.gb", "/abs/b.gb"});
        QVERIFY(QDir::setCurrent(before));
        // The first path is simply joined, the second loses its "./" and keeps the byte 0xFF, and
        // the absolute one is unchanged.
        QCOMPARE(got, (Args{here + "/a.gb", here + "/sub/\xff.gb", "/abs/b.gb"}));
    }

    // The manual page is written by hand: it describes the options of --help, no more.
    void manualPageKnowsTheOptionsOfHelp() {
        const auto options = zider::test::LongOptionsIn;
        QFile manual(QStringLiteral(ZIDER5_MANUAL));
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const std::set<std::string> inHelp = options(UsageText(), "-");
        // Two empty sets would compare equal, so the help text must yield at least one option
        // before the comparison means anything.
        QVERIFY(!inHelp.empty());
        // The second argument is how a dash is spelled: plain in the help text, but \- in the
        // source of the manual page, which the raw string matches as a regular expression.
        QCOMPARE(options(manual.readAll().toStdString(), R"(\\-)"), inHelp);
    }

    // The real program, without a display: what it answers and how it ends.
    void programAnswersWithoutAWindow_data() {
        // The out and err columns are only the expected beginnings of the output. An empty one is
        // stricter: that stream must stay silent.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringLiteral("zider5 " ZIDER_VERSION "\n") << QString();
        QTest::newRow("help") << QStringList{"--help"} << 0 << QStringLiteral("usage: zider5 ")
                              << QString();
        QTest::newRow("unknown option")
            << QStringList{"/r/a.gb", "--bogus"} << 2 << QString()
            << QStringLiteral("zider5: unknown option --bogus\nusage: zider5 ");
        // A file argument needs the window, so this row gets past the command line and fails on
        // the display, with status 1 where a usage error gives 2.
        QTest::newRow("a file to import")
            << QStringList{"/r/a.gb"} << 1 << QString()
            << QStringLiteral("zider5: the window cannot open: no display could be reached\n  ");
    }
    void programAnswersWithoutAWindow() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child would inherit these from the session or the test run. Any of them could let it
        // open a window, and the row with a file would then wait for a user instead of ending.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZIDER5_PROGRAM), args);
        // The start itself is asynchronous, so a program that could not be started also shows up
        // here as false. The limit is 30 seconds.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        const QString gotOut = QString::fromUtf8(p.readAllStandardOutput());
        const QString gotErr = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(out.isEmpty() ? gotOut.isEmpty() : gotOut.startsWith(out), qPrintable(gotOut));
        QVERIFY2(err.isEmpty() ? gotErr.isEmpty() : gotErr.startsWith(err), qPrintable(gotErr));
    }

    // What tells an installed copy from a portable one, over real folders; the root
    // is named with bytes that are not UTF-8, which the decision must keep.
    void installedOrPortable_data() {
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("marker");  // relative to the root; empty: none
        QTest::addColumn<bool>("installed");
        const QString id = QString::fromLatin1(AppId().data(), AppId().size());
        const QString mark = "usr/" + FromStd(std::string(InstalledMark()));
        QTest::newRow("a build folder") << "build/bin" << QString() << false;
        QTest::newRow("an install") << "usr/bin" << mark << true;
        QTest::newRow("an install, folder ending in a separator") << "usr/bin/" << mark << true;
        QTest::newRow("another program's marker")
            << "usr/bin" << QStringLiteral("usr/share/org.example.Other/installed") << false;
        QTest::newRow("the marker of another prefix") << "opt/z/bin" << mark << false;
        QTest::newRow("not in a bin folder") << "usr/games" << mark << false;
        QTest::newRow("a folder where the marker file belongs") << "usr/bin" << mark + "/" << false;
        // Where earlier versions put it: the per-user data folder of a prefix of ~/.local,
        // which the user may delete, so it tells nothing.
        QTest::newRow("a mark in the data folder's place")
            << "usr/bin"
            << "usr/share/" + id + "/installed" << false;
    }
    void installedOrPortable() {
        QFETCH(QString, executableFolder);
        QFETCH(QString, marker);
        QFETCH(bool, installed);
        // Removed by its bytes: QTemporaryDir removes by decoded names, which miss
        // the folder named with 0xFF and leave the whole tree behind.
        const zider::test::TempFolder dir("ui_start_up");
        const std::string home = dir.Root().string();
        const std::string root = home + "/pre\xff";
        const std::string exe = root + "/" + Std(executableFolder);
        QVERIFY(MakeFolder(exe));
        if (marker.endsWith(QLatin1Char('/'))) {
            QVERIFY(MakeFolder(root + "/" + Std(marker)));
        } else if (!marker.isEmpty()) {
            QVERIFY(Touch(root + "/" + Std(marker)));
        }
        const std::string user = home + "/home/.local/share/" + std::string(AppId());
        QCOMPARE(IsInstalledCopy(exe), installed);
        const ProgramFolder chosen = ChooseProgramFolder(exe, user);
        QCOMPARE(chosen.path, installed ? user : exe);
        QCOMPARE(chosen.perUser, installed);
        // Without a user folder an installed copy has no folder: never the one it was
        // installed to, nor the working folder.
        const ProgramFolder homeless = ChooseProgramFolder(exe, std::string());
        QCOMPARE(homeless.Missing(), installed);
        QCOMPARE(homeless.path, installed ? std::string() : exe);
    }

    // An installed copy with no folder of its own says so where it would write, and
    // reads and writes nothing: not gb.dat, not the list, not in the working folder.
    void noProgramFolderWritesNothing() {
        const QString rom = f->Path("roms/a.gb");
        QVERIFY(MakeFolder(Std(f->Path("roms"))));
        QVERIFY(WriteFile(rom, SyntheticRom("ALPHA", 0x00)));
        const QString work = f->Path("work");
        QVERIFY(MakeFolder(Std(work)));
        const QString before = QDir::currentPath();
        // The working folder is made a place of its own, so that a file written by a relative name
        // would turn up in the listing at the end.
        QVERIFY(QDir::setCurrent(work));
        f->folderMissing = true;
        MainWindow& w = f->Make(work);
        w.ImportPaths({Std(rom)});
        QTRY_VERIFY(!w.Importing());
        QCOMPARE(w.List().Count(), 1);
        // FileSave blocks in the dialog's own event loop, so the click has to be queued before the
        // call. The timer fires once that loop runs, when the dialog is the active modal widget.
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<SaveDialog*>(QApplication::activeModalWidget())) {
                d->OkButton()->click();
            }
        });
        w.FileSave();
        w.EditMake();
        // Put back before the checks, because a failing one leaves the function at once.
        QDir::setCurrent(before);
        QVERIFY(f->editorCalls.empty());
        // One box from the export and one from the editor command, both with the same text.
        QCOMPARE(f->prompter.boxes.size(), std::size_t{2});
        for (const auto& box : f->prompter.boxes) {
            QCOMPARE(box.text, NoProgramFolderText());
        }
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Both folders were made by the test itself, and the listing is sorted by name.
        QCOMPARE(QDir(f->dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("roms"), QStringLiteral("work")}));
    }

    // A per-user folder that cannot be made is reported with the reason of the call
    // that failed, not as a list whose folder is missing.
    void anUnmadeUserFolderTellsWhy() {
        const std::string root = Std(f->dir.path());
        std::string user;
        int err = 0;
        if (::geteuid() == 0) {
            // Nothing stops the superuser but a name that is taken.
            QVERIFY(QFile::link(f->Path("nowhere/x"), f->Path("dangling")));
            user = root + "/dangling/" + std::string(AppId());
            err = EEXIST;
        } else {
            QVERIFY(MakeFolder(root + "/locked"));
            // Without write permission the folder can be entered and read, but share cannot be
            // made in it, which gives EACCES.
            QVERIFY(QFile::setPermissions(f->Path("locked"), QFile::ReadOwner | QFile::ExeOwner));
            user = root + "/locked/share/" + std::string(AppId());
            err = EACCES;
        }
        // The second argument marks the folder as per-user, as chosen.perUser does in
        // filesGoToTheProgramFolder().
        MainWindow& w = f->MakeAt(user, true);
        w.List().InsertTop("a.gb", FakeRecord("A", "/roms/a.gb"));
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<SaveDialog*>(QApplication::activeModalWidget())) {
                d->OkButton()->click();
            }
        });
        w.FileSave();
        // The temporary folder can be cleared away again once this one is writable. For the
        // superuser there is no such folder and the call has no effect.
        QFile::setPermissions(f->Path("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        const QString& text = f->prompter.boxes[0].text;
        QVERIFY2(text.contains(FromStd(zider::SystemReason(err))), qPrintable(text));
        // ENOENT is what one would get by going on to open the list in the folder that was never
        // made, so its text would mean that the first failure was lost.
        QVERIFY2(!text.contains(FromStd(zider::SystemReason(ENOENT))), qPrintable(text));
    }

    void userFolderIsTheApplicationsDataFolder() {
        QStandardPaths::setTestModeEnabled(true);
        // The name and the test mode are shared by the whole process, so both are put back before
        // the check, which may return early.
        const QString name = QCoreApplication::applicationName();
        IdentifyApplication();
        const std::string folder = UserDataFolder();
        QCoreApplication::setApplicationName(name);
        QStandardPaths::setTestModeEnabled(false);
        // Only the last part of the path is compared, because what comes before it depends on the
        // account and its settings.
        QVERIFY(QString::fromStdString(folder).endsWith(
            QLatin1Char('/') + QString::fromLatin1(AppId().data(), AppId().size())));
    }

    // The variables' own bytes, the user database when HOME is unset, and a relative
    // XDG_DATA_HOME ignored as the XDG rule says.
    void userFolderByTheVariablesBytes() {
        const QByteArray xdg = qgetenv("XDG_DATA_HOME"), home = qgetenv("HOME");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so whether
        // each was set is remembered separately for the restore.
        const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const bool hadHome = qEnvironmentVariableIsSet("HOME");
        const std::string app = "/" + std::string(AppId());
        const std::string account = zider::AccountHome() + "/.local/share" + app;
        // The second case has a relative XDG_DATA_HOME and no HOME, so it falls through both to
        // the account's entry in the user database; the last has the same kind of value but a
        // HOME, and ends at /h/.local/share.
        const struct {
            const char* xdg;  // null: unset
            const char* home;
            std::string expected;
        } cases[] = {
            {nullptr, nullptr, account},
            {"data", nullptr, account},
            {"/d\x82\xA0\xFF", nullptr, "/d\x82\xA0\xFF" + app},
            {"relative", "/h", "/h/.local/share" + app},
        };
        const auto set = [](const char* name, const char* value) {
            value != nullptr ? qputenv(name, value) : qunsetenv(name);
        };
        for (const auto& c : cases) {
            set("XDG_DATA_HOME", c.xdg);
            set("HOME", c.home);
            const std::string folder = UserDataFolder();
            QCOMPARE(QByteArray::fromStdString(folder), QByteArray::fromStdString(c.expected));
        }
        set("XDG_DATA_HOME", hadXdg ? xdg.constData() : nullptr);
        set("HOME", hadHome ? home.constData() : nullptr);
    }

    // The files a copy writes go to its program folder: for an installed copy the
    // per-user folder, made when the first file is written.
    void filesGoToTheProgramFolder_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::newRow("portable, export") << false << "save"
                                          << "list.txt";
        QTest::newRow("installed, export") << true << "save"
                                           << "list.txt";
        QTest::newRow("portable, gb.dat for the editor") << false << "edit"
                                                         << "gb.dat";
        QTest::newRow("installed, gb.dat for the editor") << true << "edit"
                                                          << "gb.dat";
    }
    void filesGoToTheProgramFolder() {
        QFETCH(bool, installed);
        QFETCH(QString, command);
        QFETCH(QString, file);
        const std::string root = Std(f->dir.path());
        const std::string bin = root + "/prefix/bin";
        QVERIFY(MakeFolder(bin));
        if (installed) {
            QVERIFY(Touch(root + "/prefix/" + std::string(InstalledMark())));
        }
        const std::string user = root + "/home/data/" + std::string(AppId());
        const ProgramFolder chosen = ChooseProgramFolder(bin, user);
        const std::string& folder = chosen.path;
        const std::string other = installed ? bin : user;
        QCOMPARE(folder, installed ? user : bin);

        MainWindow& w = f->Make(FromStdPath(folder), chosen.perUser);
        w.List().InsertTop("a.gb", FakeRecord("A", "/roms/a.gb"));
        if (command == "save") {
            QTimer::singleShot(0, [] {
                if (auto* d = qobject_cast<SaveDialog*>(QApplication::activeModalWidget())) {
                    d->OkButton()->click();
                }
            });
            w.FileSave();
            QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
            // The message names the folder the list went to.
            QVERIFY2(f->prompter.boxes[0].text.contains(FromStdPath(folder)),
                     qPrintable(f->prompter.boxes[0].text));
        } else {
            w.EditMake();
            QCOMPARE(f->editorCalls, std::vector<std::string>{folder + "/" + Std(file)});
        }
        QVERIFY(QFile::exists(FromStdPath(folder + "/" + Std(file))));
        QVERIFY(!QFile::exists(FromStdPath(other + "/" + Std(file))));
    }

    // Installed with --prefix ~/.local, the copy's data folder lies under its own
    // prefix: deleting that folder leaves it installed, and the list written next
    // goes to the data folder again, never beside the executable.
    void anInstallIntoTheUsersPrefixOutlivesItsDataFolder() {
        const SavedVariable xdg("XDG_DATA_HOME"), home("HOME");
        const std::string user = Std(f->Path("home"));
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", QByteArray::fromStdString(user));
        const std::string data = UserDataFolder();
        const std::string prefix = user + "/.local";
        const std::string bin = prefix + "/bin";
        QCOMPARE(data, prefix + "/share/" + std::string(AppId()));
        QVERIFY(MakeFolder(bin));
        QVERIFY(Touch(prefix + "/" + std::string(InstalledMark())));
        QVERIFY(Touch(data + "/gb.dat"));
        QCOMPARE(ChooseProgramFolder(bin, data).path, data);

        std::error_code ec;
        std::filesystem::remove_all(NativePath(data), ec);
        QVERIFY(!ec);
        const ProgramFolder chosen = ChooseProgramFolder(bin, UserDataFolder());
        QVERIFY(chosen.perUser);
        QCOMPARE(chosen.path, data);

        MainWindow& w = f->Make(FromStdPath(chosen.path), chosen.perUser);
        w.List().InsertTop("a.gb", FakeRecord("A", "/roms/a.gb"));
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<SaveDialog*>(QApplication::activeModalWidget())) {
                d->OkButton()->click();
            }
        });
        w.FileSave();
        QVERIFY(QFile::exists(FromStdPath(data + "/list.txt")));
        QVERIFY(!QFile::exists(FromStdPath(bin + "/list.txt")));
    }

    void filesOnTheCommandLineAreOneDropOnceShown() {
        const QString a = f->Path("a.gb");
        const QString b = f->Path("b.gbc");
        QVERIFY(WriteFile(a, SyntheticRom("ALPHA", 0x00)));
        QVERIFY(WriteFile(b, SyntheticRom("BETA", 0x80)));
        MainWindow& w = f->Make();
        // The missing file stands between the two good ones, so a failure in the middle must not
        // stop the rest.
        ImportWhenShown(w, {Std(b), Std(f->Path("missing.gb")), Std(a)});
        // Nothing before the event loop turns.
        QCOMPARE(w.List().Count(), 0);
        QTRY_COMPARE(w.List().Count(), 2);
        // The second row can appear before the import has ended, and the box about the missing
        // file comes afterwards, so the checks wait for the end as well.
        QTRY_VERIFY(!w.Importing());
        // In drop order, each on top of the one before.
        QCOMPARE(w.List().Text(1, Column::FilePath), Std(a));
        QCOMPARE(w.List().Text(2, Column::FilePath), Std(b));
        // One drop: the one unreadable file is named in one box afterwards.
        QCOMPARE(f->prompter.boxes.size(), std::size_t{1});
        QVERIFY(f->prompter.boxes[0].text.contains(f->Path("missing.gb")));
        QCOMPARE(w.FoundCount(), 1);
    }

    void noFilesNoImport() {
        MainWindow& w = f->Make();
        ImportWhenShown(w, {});
        // An import starts only when the event loop turns, so checking at once would prove
        // nothing. The 50 ms give a wrongly queued one time to show itself.
        QTest::qWait(50);
        QCOMPARE(w.List().Count(), 0);
        QVERIFY(!w.Progress()->isVisible());
        QVERIFY(f->prompter.boxes.empty());
    }
};

// This supplies the main function, which creates the application object and runs the private
// slots. The moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same unit.
QTEST_MAIN(StartUpTest)
#include "tst_start_up.moc"
