// Karvel II Zider 5: the desktop program.
#include <QApplication>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "files/heap_tuning.h"
#include "files/read_ahead.h"
#include "main_window.h"
#include "program_folder.h"
#include "qt_japanese.h"
#include "qt_paths.h"

int main(int argc, char* argv[]) {
    using namespace zider::ui;
    zider::TuneHeapForReading();
    // Read before Qt starts, so --version and a wrong usage need no display.
    const CommandLine command = ParseCommandLine(std::vector<std::string_view>(argv, argv + argc));
    if (const auto status = AnswerWithoutWindow(command)) {
        return *status;
    }
    ToolkitArguments toolkit(command.toolkitArguments);
    std::optional<WindowSystemStart> starting(std::in_place);
    QApplication app(toolkit.Count(), toolkit.Values());
    starting.reset();
    IdentifyApplication();
    // Before any window, so every box and menu Qt builds reads Japanese.
    InstallQtJapanese();
    // The main window alone decides when the program ends (side windows refuse to close).
    QApplication::setQuitOnLastWindowClosed(false);
    const ProgramFolder folder = ProgramFolderOfThisCopy();
    MainWindowOptions options;
    options.programFolder = folder.path;
    options.makeProgramFolder = folder.perUser;
    options.programFolderMissing = folder.Missing();
    MainWindow window(options);
    window.show();
    ImportWhenShown(window, AbsolutePaths(command.paths));
    const int status = QApplication::exec();
    // A worker may still sit in a read that never answers (a hung network file); the
    // program ends without waiting for it or tearing down what it might touch.
    if (zider::ReadWorkersRunning() > 0) {
        std::_Exit(status);
    }
    return status;
}
