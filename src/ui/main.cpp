// Karvel II Zider 5: the desktop program.
#include <QApplication>

#include "main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The main window alone decides when the program ends (side windows refuse to close).
    QApplication::setQuitOnLastWindowClosed(false);
    zider::ui::MainWindow window;
    window.show();
    return QApplication::exec();
}
