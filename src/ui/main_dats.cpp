// What the main window shows of the DAT files: the search window's extra line and
// the version window's list of the files loaded.
#include "core/paths.h"
#include "main_window.h"
#include "qt_paths.h"
#include "userlist/lines.h"

namespace zider::ui {

std::string MainWindow::SearchText() const {
    std::string text = SearchNotInList(list_);
    // Without DATs the text stays exactly the search's own.
    if (!dats_.Empty()) {
        text += NotInDatsLine(list_);
    }
    return text;
}

QStringList MainWindow::DatLines() const {
    QStringList lines;
    for (const LoadedDat& dat : dats_.Files()) {
        lines.append(FromStdPath(std::string(FileNameOf(dat.path))) +
                     QStringLiteral(" (%1件)").arg(dat.file.RomCount()));
    }
    return lines;
}

}  // namespace zider::ui
