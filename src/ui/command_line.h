// What the desktop program makes of its command line: the files and folders to open
// (as a file manager passes them through the desktop entry's %F), --version, --help,
// and the toolkit's own options, which go on to Qt untouched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zider::ui {

class MainWindow;

struct CommandLine {
    enum class Action { Run, Version, Help, Usage };
    Action action = Action::Run;
    // The paths to import, as the argument bytes; never converted through a text type.
    std::vector<std::string> paths;
    // The program name and Qt's options, in their order, for QApplication.
    std::vector<std::string> toolkitArguments;
    std::string error;  // for Action::Usage: what was wrong
};

// args[0] is the program name. Before "--", an argument of two or more characters
// starting with "-" is an option; "-" alone and everything after "--" are paths.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

std::string UsageText();
std::string VersionText();

// For --version, --help and a wrong usage: writes the answer to standard output or
// standard error and gives the exit status; nullopt when the window is to open.
std::optional<int> AnswerWithoutWindow(const CommandLine& command);

// While one lives, the toolkit's messages are held back, and a fatal one (no display
// to open the window on) ends the program with the program's own message, the
// toolkit's words under it, and status kNoWindowStatus, in place of the toolkit's
// abort. The messages held are passed on when it goes.
inline constexpr int kNoWindowStatus = 1;
class WindowSystemStart {
  public:
    WindowSystemStart();
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;
};

// Arguments held in the form QApplication takes, for as long as the application lives.
class ToolkitArguments {
  public:
    explicit ToolkitArguments(std::vector<std::string> arguments);
    int& Count() { return count_; }
    char** Values() { return pointers_.data(); }

  private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

// Relative paths joined to the current folder, as a drop would give them; "."
// components left out. The bytes of every component are kept.
std::vector<std::string> AbsolutePaths(const std::vector<std::string>& paths);

// Imports the paths as one drop (a folder standing for its files, as dropped) once
// the event loop runs, so after the window has been shown; nothing happens for no
// paths.
void ImportWhenShown(MainWindow& window, std::vector<std::string> paths);

}  // namespace zider::ui
