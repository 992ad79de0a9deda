// One drop import as the windows follow it: the progress window and the ROM list
// answer the import's reports, and the import's steps let the user's events run.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "import/import.h"

class QWidget;

namespace zider::ui {

class ProgressWindow;

class ImportSession final : public ImportProgress {
  public:
    // eventTurnMs: pending events run at most once in this many milliseconds (0: at
    // every step). cancelled: whether the program has been told to end meanwhile.
    ImportSession(ProgressWindow& progress, QWidget& list, int eventTurnMs,
                  std::function<bool()> cancelled);
    // An import that stopped early leaves texts held back and painting off: both are
    // put right here, so the window is whole whoever looks at it next.
    ~ImportSession() override;
    ImportSession(const ImportSession&) = delete;
    ImportSession& operator=(const ImportSession&) = delete;

    void PhaseBegun(ImportPhase phase, int steps) override;
    void StepBegun(ImportPhase phase, int step, int steps, std::string_view path) override;
    void RunPendingEvents() override;
    bool Cancelled() const override;
    void MemberBegun(std::string_view rowPath) override;
    bool EventsDue() const override;
    void FolderWalked(std::string_view folder, int found) override;

  private:
    // The path label's next text, made only at a frame.
    void HoldPath(std::string_view path);
    void HoldLabel(int index, QString text);
    void SetBarMaximum(int maximum);
    void ApplyPending();

    ProgressWindow& progress_;
    QWidget& list_;
    const int eventTurnMs_;
    std::function<bool()> cancelled_;
    QElapsedTimer painted_;    // when the progress window was last let paint
    QElapsedTimer eventTurn_;  // when pending events last ran
    std::array<std::optional<QString>, 3> pendingLabels_;  // texts for the next frame
    // The step's path and counter, made texts only at a frame: most steps are never
    // shown. The path is kept in one string, its room reused from step to step.
    std::string pendingPath_;
    bool pathPending_ = false;
    std::optional<std::pair<int, int>> pendingCounter_;
    std::optional<int> pendingBarValue_;  // the bar's, likewise
    bool walking_ = false;                // a folder of this drop has been reported
};

}  // namespace zider::ui
