#include "import_session.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "app_text.h"
#include "progress_window.h"
#include "qt_paths.h"
#include "window_manager.h"

namespace zider::ui {

namespace {

// The progress window changes at every file, thousands of times a second for small
// files; it is painted at most once per display frame, showing the latest step.
constexpr qint64 kProgressFrameMs = 16;

QString Counter(int step, int steps) {
    return QString::number(step) + QLatin1Char('/') + QString::number(steps);
}

}  // namespace

ImportSession::ImportSession(ProgressWindow& progress, QWidget& list, int eventTurnMs,
                             std::function<bool()> cancelled)
    : progress_(progress),
      list_(list),
      eventTurnMs_(std::max(0, eventTurnMs)),
      cancelled_(std::move(cancelled)) {}

ImportSession::~ImportSession() {
    ApplyPending();
    progress_.setUpdatesEnabled(true);
}

void ImportSession::PhaseBegun(ImportPhase phase, int steps) {
    switch (phase) {
        case ImportPhase::Begin:
            SetTopMost(&progress_, 1);
            list_.setVisible(false);
            HoldLabel(ProgressWindow::kPathLabel, QString());
            ApplyPending();
            progress_.show();
            progress_.raise();
            progress_.activateWindow();
            progress_.setFocus(Qt::OtherFocusReason);
            break;
        case ImportPhase::Checking:
            HoldLabel(ProgressWindow::kPhaseLabel, QString::fromUtf8(kCheckingText));
            SetBarMaximum(steps);
            break;
        case ImportPhase::Renaming:
            HoldLabel(ProgressWindow::kPhaseLabel, QString::fromUtf8(kRenamingText));
            SetBarMaximum(steps);
            break;
        case ImportPhase::End:
            ApplyPending();
            progress_.setUpdatesEnabled(true);
            progress_.hide();
            list_.setVisible(true);
            break;
    }
}

void ImportSession::StepBegun(ImportPhase phase, int step, int steps, std::string_view path) {
    pendingBarValue_ = step;
    if (phase == ImportPhase::Checking) {
        HoldPath(path);
    }
    pendingCounter_.emplace(step, steps);
}

void ImportSession::FolderWalked(std::string_view folder, int found) {
    if (!walking_) {
        walking_ = true;
        HoldLabel(ProgressWindow::kPhaseLabel, QString::fromUtf8(kWalkingText));
        // How many steps the checking pass will take is known only once the walk ends:
        // the bar runs without a range meanwhile.
        SetBarMaximum(0);
    }
    HoldPath(folder);
    pendingCounter_.reset();
    HoldLabel(ProgressWindow::kCounterLabel, QString::number(found));
}

void ImportSession::MemberBegun(std::string_view rowPath) {
    HoldPath(rowPath);
}

void ImportSession::HoldPath(std::string_view path) {
    pendingPath_.assign(path);
    pathPending_ = true;
    pendingLabels_[ProgressWindow::kPathLabel].reset();
}

bool ImportSession::EventsDue() const {
    return eventTurnMs_ == 0 || !eventTurn_.isValid() || eventTurn_.hasExpired(eventTurnMs_);
}

void ImportSession::RunPendingEvents() {
    if (!EventsDue()) {
        return;
    }
    eventTurn_.start();
    // Between frames the new texts and bar value wait; at a frame they go in and the
    // whole window is repainted once.
    const bool paint = !painted_.isValid() || painted_.hasExpired(kProgressFrameMs);
    if (paint) {
        ApplyPending();
        progress_.setUpdatesEnabled(true);
        painted_.start();
    }
    QCoreApplication::processEvents();
    if (paint) {
        progress_.setUpdatesEnabled(false);
    }
}

bool ImportSession::Cancelled() const {
    return cancelled_ && cancelled_();
}

void ImportSession::HoldLabel(int index, QString text) {
    if (index == ProgressWindow::kPathLabel) {
        pathPending_ = false;
    }
    // Setting a label's text lays it out again, and the bar's value notifies its
    // watchers; only the latest step is ever shown, so only that is set, at a frame.
    pendingLabels_[static_cast<std::size_t>(index)] = std::move(text);
}

void ImportSession::SetBarMaximum(int maximum) {
    // A value held back belongs to the old range: set it before the range changes.
    ApplyPending();
    progress_.Bar()->setMaximum(std::max(0, maximum));
}

void ImportSession::ApplyPending() {
    if (pathPending_) {
        pendingLabels_[ProgressWindow::kPathLabel] = FromStdPath(pendingPath_);
        pathPending_ = false;
    }
    if (pendingCounter_) {
        pendingLabels_[ProgressWindow::kCounterLabel] =
            Counter(pendingCounter_->first, pendingCounter_->second);
        pendingCounter_.reset();
    }
    if (pendingBarValue_) {
        progress_.Bar()->setValue(*pendingBarValue_);
        pendingBarValue_.reset();
    }
    for (std::size_t i = 0; i < pendingLabels_.size(); ++i) {
        if (pendingLabels_[i]) {
            progress_.SetLabel(static_cast<int>(i), *pendingLabels_[i]);
            pendingLabels_[i].reset();
        }
    }
}

}  // namespace zider::ui
