// The drop import as the main window runs it, and the window side of ImportHost.
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "app_text.h"
#include "list_views.h"
#include "main_window.h"
#include "progress_window.h"
#include "prompter.h"
#include "qt_paths.h"
#include "window_manager.h"

namespace zider::ui {

namespace {
// More lines than this go into the box's details rather than its face.
constexpr int kUnreadableShown = 20;
}  // namespace

void MainWindow::ImportPaths(const QStringList& paths) {
    // The list, the only drop target, is hidden while an import runs; a drop queued
    // before it hid is dropped as well.
    if (importing_ || ending_ || paths.isEmpty()) {
        return;
    }
    std::vector<std::string> native;
    native.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) {
        native.push_back(ToStdPath(p));
    }

    importing_ = true;
    const ImportOutcome outcome = ImportDroppedFiles(list_, users_, folderStd_, native, *this);
    importing_ = false;
    foundCount_ = outcome.foundCount;

    if (stopRequested_) {
        if (closeAfterImport_) {
            CloseSideWindows();
            ending_ = true;
            close();
        }
        EndProgram();
        return;
    }
    ReportImport(outcome);
}

void MainWindow::ReportImport(const ImportOutcome& outcome) {
    if (!outcome.unreadable.empty()) {
        QStringList lines;
        for (const ReadError& e : outcome.unreadable) {
            lines.append(FromStdPath(e.path) + QStringLiteral(" : ") + FromStd(e.reason));
        }
        QString text = QString::fromUtf8(kUnreadableHeading);
        QString detail;
        if (lines.size() > kUnreadableShown) {
            text += QStringLiteral("\n\n") +
                    lines.mid(0, kUnreadableShown).join(QLatin1Char('\n')) +
                    QStringLiteral("\n… (%1)").arg(lines.size());
            detail = lines.join(QLatin1Char('\n'));
        } else {
            text += QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
        }
        prompter_->Tell(this, text, BoxIcon::Critical, detail);
    }
    if (!outcome.userListError.empty()) {
        prompter_->Tell(this, FromStd(outcome.userListError), BoxIcon::Critical);
    }
}

void MainWindow::SetProgressTopMost() {
    SetTopMost(progress_, 1);
}

void MainWindow::ShowProgress() {
    progress_->show();
    progress_->raise();
    progress_->activateWindow();
    progress_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::HideProgress() {
    progress_->hide();
}

void MainWindow::SetLabel(int index, const std::string& text) {
    progress_->SetLabel(index, FromStd(text));
}

void MainWindow::SetBarMaximum(int maximum) {
    progress_->Bar()->setMaximum(std::max(0, maximum));
}

void MainWindow::SetBarValue(int value) {
    progress_->Bar()->setValue(value);
}

void MainWindow::SetListVisible(bool visible) {
    rom_->setVisible(visible);
}

void MainWindow::ProcessEvents() {
    QCoreApplication::processEvents();
}

}  // namespace zider::ui
