// A main window on a temporary program folder, with its boxes, its ending and its
// editor answered by the test.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/rom_record.h"
#include "list_views.h"
#include "main_window.h"
#include "qt_paths.h"
#include "ui_test_support.h"

namespace zider::ui::test {

struct MainFixture {
    QTemporaryDir dir;
    FakePrompter prompter;
    int ended = 0;
    std::vector<std::string> editorCalls;  // the paths as the file system spells them
    bool editorStarts = true;
    // Not empty: gb.dat goes to this opener as the program's own would start it, in
    // place of the test's editor above.
    QStringList editorOpener;
    // The tests act at chosen turns of the import, so by default events run at every
    // step; a test of the program's own pacing sets MainWindowOptions{}.eventTurnMs.
    int eventTurnMs = 0;
    PathReader pathReader;       // empty: the files themselves
    ListReader listReader;       // likewise
    FolderWalk folderWalk;       // likewise
    bool folderMissing = false;  // an installed copy that found no per-user folder
    // Stands in for the save dialog of the list with every column; empty: nothing chosen.
    std::function<QString(QWidget* parent, const QString& suggested)> chooseSaveFile =
        [](QWidget*, const QString&) { return QString(); };
    // Stand in for the rebuild's folder chooser and its box, and slow its steps; empty:
    // the desktop's own, and no pause.
    std::function<QString(QWidget* parent, const QString& suggested)> chooseFolder;
    std::function<RebuildChoice(QWidget* parent, const QString& plan)> confirmRebuild;
    std::function<void()> rebuildStep;
    std::unique_ptr<MainWindow> window;

    MainWindow& Make(const QString& folder = {}, bool makeFolder = false) {
        return MakeAt(ToStdPath(folder.isEmpty() ? dir.path() : folder), makeFolder);
    }

    // The program folder by its bytes, for a name that is not valid text.
    MainWindow& MakeAt(const std::string& folder, bool makeFolder = false) {
        MainWindowOptions o;
        o.programFolder = folder;
        o.makeProgramFolder = makeFolder;
        o.programFolderMissing = folderMissing;
        o.prompter = &prompter;
        o.eventTurnMs = eventTurnMs;
        o.pathReader = pathReader;
        o.listReader = listReader;
        o.folderWalk = folderWalk;
        o.chooseSaveFile = chooseSaveFile;
        o.chooseFolder = chooseFolder;
        o.confirmRebuild = confirmRebuild;
        o.rebuildStep = rebuildStep;
        o.endProgram = [this] { ++ended; };
        if (editorOpener.isEmpty()) {
            o.openEditor = [this](const std::string& path) {
                editorCalls.push_back(path);
                return editorStarts;
            };
        }
        o.editorOpener = editorOpener;
        window = std::make_unique<MainWindow>(o);
        window->show();
        if (!QTest::qWaitForWindowActive(window.get())) {
            qWarning("main window never became active");
        }
        return *window;
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
};

// Sends a drag entry and a drop carrying mime onto the ROM list; returns whether the
// entry was accepted.
inline bool Drop(MainWindow& w, QMimeData* mime) {
    QWidget* target = w.RomView()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted();
}

inline RomRecord FakeRecord(const std::string& cart, const std::string& path,
                            const std::string& sum = "OK(01234)") {
    RomRecord r;
    r.FileSize = 32768;
    r.CartName = cart;
    r.SGB = "No";
    r.CGB = "No";
    r.CheckSum = sum;
    r.FilePath = path;
    return r;
}

}  // namespace zider::ui::test
