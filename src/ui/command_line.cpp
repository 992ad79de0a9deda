/*
 * Turns the argument list into files to import and arguments for Qt. ParseCommandLine sorts them;
 * AnswerWithoutWindow then prints for every action but Run and gives an exit status. For Run,
 * AbsolutePaths completes the files, ToolkitArguments holds Qt's share as argc and argv, and
 * ImportWhenShown queues the import. WindowSystemStart and HoldOrEnd work through the message list
 * and the earlier handler kept here.
 */
#include "command_line.h"

#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "files/native_path.h"
#include "main_window.h"

namespace zider::ui {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgram = "zider5";

// The options QApplication takes for itself (with "-" or "--"), so that they keep
// working as with any Qt program; the first group takes the next argument as value.
constexpr std::array<std::string_view, 12> kToolkitWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "style",           "stylesheet",         "display",       "geometry"};
constexpr std::array<std::string_view, 5> kToolkitFlags = {"reverse", "widgetcount", "nograb",
                                                           "dograb", "sync"};
// Matched as prefixes, since the value sits in the same argument: "style=fusion" passes here,
// plain "style" above.
constexpr std::array<std::string_view, 3> kToolkitJoined = {
    "style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (const std::string_view n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

bool JoinedToolkitOption(std::string_view name) {
    for (const std::string_view prefix : kToolkitJoined) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// For zider5 -platform xcb a.gb -- -b.gb the toolkit arguments are zider5, -platform and xcb, and
// the paths are a.gb and -b.gb.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
    CommandLine c;
    c.toolkitArguments.emplace_back(args.empty() ? kProgram : args.front());
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Tested before "--", so a second "--" is itself a path.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            c.paths.emplace_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--version") {
            c.action = CommandLine::Action::Version;
            return c;
        }
        if (a == "--help" || a == "-h") {
            c.action = CommandLine::Action::Help;
            return c;
        }
        const std::string_view name = a.substr(a.starts_with("--") ? 2 : 1);
        if (OneOf(name, kToolkitWithValue)) {
            c.toolkitArguments.emplace_back(a);
            if (i + 1 < args.size()) {
                // The next argument is the value whatever it looks like: after -platform even
                // --help is taken. With none left, the option goes on alone.
                c.toolkitArguments.emplace_back(args[++i]);
            }
        } else if (OneOf(name, kToolkitFlags) || JoinedToolkitOption(name)) {
            c.toolkitArguments.emplace_back(a);
        } else {
            c.action = CommandLine::Action::Usage;
            c.error = "unknown option " + std::string(a);
            c.paths.clear();
            return c;
        }
    }
    return c;
}

// The exit statuses in the text repeat those of AnswerWithoutWindow and kNoWindowStatus, so they
// have to change together.
std::string UsageText() {
    return "usage: zider5 [--version] [--help] [--] [FILE...]\n"
           "\n"
           "Opens the main window of Karvel II Zider 5. FILEs given (as a file manager\n"
           "passes them) are imported as one drop onto the list, in their order, once the\n"
           "window is shown. Qt's own options, such as -platform NAME, are passed on.\n"
           "\n"
           "  --version  show the version and end\n"
           "  --help     show this text and end\n"
           "  --         the arguments after it are files, even when they start with \"-\"\n"
           "\n"
           "Exit status: 0 normally, 1 the window cannot open (no display), 2 wrong usage.\n";
}

std::string VersionText() {
    return std::string(kProgram) + " " + ZIDER_VERSION + "\n";
}

std::optional<int> AnswerWithoutWindow(const CommandLine& command) {
    switch (command.action) {
        case CommandLine::Action::Version:
            std::cout << VersionText() << std::flush;
            return 0;
        case CommandLine::Action::Help:
            std::cout << UsageText() << std::flush;
            return 0;
        case CommandLine::Action::Usage:
            std::cerr << kProgram << ": " << command.error << "\n" << UsageText() << std::flush;
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    return std::nullopt;
}

namespace {

struct HeldMessage {
    QtMsgType type;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

// Qt's message handler while a WindowSystemStart lives. Ordinary messages wait in heldMessages; a
// fatal one prints them in order of arrival, itself last.
void HoldOrEnd(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, text});
        return;
    }
    std::string said;
    for (const HeldMessage& m : heldMessages) {
        said += "  " + m.text.toStdString() + "\n";
    }
    said += "  " + text.toStdString() + "\n";
    std::cerr << kProgram << ": the window cannot open: no display could be reached\n"
              << said << std::flush;
    // Qt aborts once the handler returns from a fatal message, so the program has to end here.
    // _Exit runs no destructors or exit handlers.
    std::_Exit(kNoWindowStatus);
}

}  // namespace

// One at a time: a second would save HoldOrEnd as the previous handler and lose the real one.
WindowSystemStart::WindowSystemStart() {
    previousHandler = qInstallMessageHandler(HoldOrEnd);
}

WindowSystemStart::~WindowSystemStart() {
    // Put back before the replay, so that a message raised during it does not join the list being
    // walked.
    qInstallMessageHandler(previousHandler);
    const QMessageLogContext context;
    for (const HeldMessage& m : heldMessages) {
        if (previousHandler != nullptr) {
            previousHandler(m.type, context, m.text);
        }
    }
    heldMessages.clear();
}

ToolkitArguments::ToolkitArguments(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {
    // The pointers are taken once the strings are in their final place; adding to arguments_ later
    // could move them.
    for (std::string& a : arguments_) {
        pointers_.push_back(a.data());
    }
    // The closing null is not counted. Count() hands this out by reference because QApplication
    // lowers it as it removes options it knows.
    count_ = static_cast<int>(arguments_.size());
    // argv[argc] is a null pointer, as for main.
    pointers_.push_back(nullptr);
}

std::vector<std::string> AbsolutePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::path whole = fs::absolute(NativePath(path), ec);
        if (ec) {
            out.push_back(path);
            continue;
        }
        fs::path cleaned;
        // Only "." goes. ".." stays, because dropping it with the folder before it can lead
        // elsewhere when that folder is a symbolic link: in /r, ./a/../b.gb becomes /r/a/../b.gb.
        for (const fs::path& part : whole) {
            if (part != ".") {
                cleaned /= part;
            }
        }
        out.push_back(PathString(cleaned));
    }
    return out;
}

void ImportWhenShown(MainWindow& window, std::vector<std::string> paths) {
    if (paths.empty()) {
        return;
    }
    // The window as context cancels the call if it is destroyed first; the lambda owns the paths,
    // since the parameter is gone by then.
    QTimer::singleShot(0, &window,
                       [&window, paths = std::move(paths)] { window.ImportPaths(paths); });
}

}  // namespace zider::ui
