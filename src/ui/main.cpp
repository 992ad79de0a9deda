// Karvel II Zider 5: the desktop program.
#include <QApplication>

#include <cstdlib>

#include "files/read_ahead.h"
#include "main_window.h"
#include "qt_japanese.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Before any window, so every box and menu Qt builds reads Japanese.
    zider::ui::InstallQtJapanese();
    // The main window alone decides when the program ends (side windows refuse to close).
    QApplication::setQuitOnLastWindowClosed(false);
    zider::ui::MainWindow window;
    window.show();
    const int status = QApplication::exec();
    // A worker may still sit in a read that never answers (a hung network file); the
    // program ends without waiting for it or tearing down what it might touch.
    if (zider::ReadWorkersRunning() > 0) {
        std::_Exit(status);
    }
    return status;
}
