// The drop import as the main window runs it, and the window side of ImportHost.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

#include "app_text.h"
#include "list_views.h"
#include "main_window.h"
#include "messages.h"
#include "progress_window.h"
#include "prompter.h"
#include "qt_paths.h"
#include "window_manager.h"

namespace zider::ui {

namespace {
// More lines than this go into the box's details rather than its face.
constexpr int kUnreadableShown = 20;
// The progress window changes at every file, thousands of times a second for small
// files; it is painted at most once per display frame, showing the latest step.
constexpr qint64 kProgressFrameMs = 16;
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
    progressPainted_.invalidate();
    eventTurn_.invalidate();
    const ImportOutcome outcome = ImportDroppedFiles(list_, users_, folderStd_, native, *this);
    importing_ = false;
    ApplyPendingProgress();
    progress_->setUpdatesEnabled(true);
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
        for (const Error& e : outcome.unreadable) {
            lines.append(UnreadableLine(e));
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
    if (outcome.userListError) {
        prompter_->Tell(this, UserListErrorText(*outcome.userListError), BoxIcon::Critical);
    }
}

void MainWindow::SetProgressTopMost() {
    SetTopMost(progress_, 1);
}

void MainWindow::ShowProgress() {
    ApplyPendingProgress();
    progress_->show();
    progress_->raise();
    progress_->activateWindow();
    progress_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::HideProgress() {
    ApplyPendingProgress();
    progress_->setUpdatesEnabled(true);
    progress_->hide();
}

void MainWindow::SetLabel(int index, const std::string& text) {
    // Setting a label's text lays it out again, and the bar's value notifies its
    // watchers; during an import only the latest step is ever shown, so only that is
    // set, at the next frame.
    if (importing_ && index >= 0 && index < static_cast<int>(pendingLabels_.size())) {
        pendingLabels_[static_cast<std::size_t>(index)] = FromStd(text);
        return;
    }
    progress_->SetLabel(index, FromStd(text));
}

void MainWindow::SetBarMaximum(int maximum) {
    // A value held back belongs to the old range: set it before the range changes.
    ApplyPendingProgress();
    progress_->Bar()->setMaximum(std::max(0, maximum));
}

void MainWindow::SetBarValue(int value) {
    if (importing_) {
        pendingBarValue_ = value;
        return;
    }
    progress_->Bar()->setValue(value);
}

void MainWindow::SetListVisible(bool visible) {
    rom_->setVisible(visible);
}

void MainWindow::ProcessEvents() {
    if (eventTurnMs_ > 0 && eventTurn_.isValid() && !eventTurn_.hasExpired(eventTurnMs_)) {
        return;
    }
    eventTurn_.start();
    // Between frames the new texts and bar value wait; at a frame they go in and the
    // whole window is repainted once.
    const bool paint = !progressPainted_.isValid() || progressPainted_.hasExpired(kProgressFrameMs);
    if (paint) {
        ApplyPendingProgress();
        progress_->setUpdatesEnabled(true);
        progressPainted_.start();
    }
    QCoreApplication::processEvents();
    if (paint && importing_) {
        progress_->setUpdatesEnabled(false);
    }
}

void MainWindow::ApplyPendingProgress() {
    if (pendingBarValue_) {
        progress_->Bar()->setValue(*pendingBarValue_);
        pendingBarValue_.reset();
    }
    for (std::size_t i = 0; i < pendingLabels_.size(); ++i) {
        if (pendingLabels_[i]) {
            progress_->SetLabel(static_cast<int>(i), *pendingLabels_[i]);
            pendingLabels_[i].reset();
        }
    }
}

}  // namespace zider::ui
