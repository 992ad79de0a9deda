// The rebuild as the main window offers it: the list's rows that a DAT loaded knows
// placed under a folder the user chooses, named as their DATs name them, copied or
// hard-linked off the window's thread while the progress window follows it. Nothing
// is written over a file: the engine never replaces one, and tells what it met.
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <thread>

#include "app_text.h"
#include "core/name_text.h"
#include "core/paths.h"
#include "files/archive.h"
#include "files/read_ahead.h"
#include "files/read_path.h"
#include "files/rom_names.h"
#include "list_views.h"
#include "main_window.h"
#include "messages.h"
#include "progress_window.h"
#include "prompter.h"
#include "qt_paths.h"
#include "window_manager.h"

namespace zider::ui {

namespace {

constexpr const char* kChooserTitle = "整理したファイルを置くフォルダ";
constexpr const char* kRebuildingText = "DATの名前で整理中...";
// The progress window follows the workers once per display frame.
constexpr int kFollowMs = 16;
// More conflicts or failures than this go into the box's details.
constexpr qsizetype kLinesShown = 20;

// The file a row was read from, and the name its verdict looked at, as the
// collection's report reads them.
rebuild::Row RowOfPath(const std::string& filePath) {
    RowOrigin origin = RowOriginOf(filePath);
    rebuild::Row row;
    row.source = std::move(origin.file);
    if (origin.member) {
        row.member = filePath;
    }
    row.fileName = std::move(origin.fileName);
    return row;
}

// The list's rows in the order they were read, as the lister lists them: of two rows
// of one target, the first read is placed and the other is in place or a conflict.
std::vector<rebuild::Row> RowsOfList(const RomList& list) {
    std::vector<int> positions(static_cast<std::size_t>(list.Count()));
    std::iota(positions.begin(), positions.end(), 1);
    std::sort(positions.begin(), positions.end(),
              [&list](int a, int b) { return list.RowId(a) < list.RowId(b); });
    std::vector<rebuild::Row> rows;
    rows.reserve(positions.size());
    for (const int position : positions) {
        rebuild::Row row = RowOfPath(list.Text(position, Column::FilePath));
        row.size = static_cast<std::uint64_t>(list.FileSize(position));
        row.crc32 = list.Crc32(position);
        row.sha1 = list.Sha1(position);
        rows.push_back(std::move(row));
    }
    return rows;
}

RebuildPlanned PlannedOf(const rebuild::Plan& plan, std::span<const rebuild::Row> rows,
                         const QString& folder) {
    RebuildPlanned planned{folder,
                           plan.Count(rebuild::Action::Copy) + plan.Count(rebuild::Action::Link),
                           0,
                           plan.Count(rebuild::Action::InPlace),
                           plan.Count(rebuild::Action::Conflict),
                           plan.bad,
                           plan.badDump,
                           plan.unknown};
    for (const rebuild::Step& step : plan.steps) {
        if (step.action == rebuild::Action::Copy && !rows[step.row].member.empty()) {
            ++planned.members;
        }
    }
    return planned;
}

RebuildDone DoneOf(const rebuild::Outcome& outcome, std::span<const rebuild::Row> rows,
                   const QString& folder) {
    RebuildDone done{folder, outcome.placed, outcome.inPlace, {}, {}, outcome.cancelled};
    for (const rebuild::Conflict& conflict : outcome.conflicts) {
        done.conflicts.append(RebuildConflictLine(
            rows[conflict.row].RowPath(), conflict.target,
            conflict.otherRow ? rows[*conflict.otherRow].RowPath() : std::string()));
    }
    for (const Error& failure : outcome.failures) {
        done.failed.append(UnreadableLine(failure));
    }
    return done;
}

}  // namespace

void MainWindow::FileRebuild() {
    if (state_ != State::Idle) {
        return;
    }
    if (dats_.Empty()) {
        prompter_->Tell(this, RebuildNoDatsText(), BoxIcon::Information);
        TakeFocusBack();
        return;
    }
    const QString suggested = lastRebuild_.isEmpty() ? QDir::homePath() : lastRebuild_;
    const QString chosen = chooseFolder_ ? chooseFolder_(this, suggested)
                                         : QFileDialog::getExistingDirectory(
                                               this, QString::fromUtf8(kChooserTitle), suggested);
    if (chosen.isEmpty()) {
        TakeFocusBack();
        return;
    }
    lastRebuild_ = chosen;
    const std::vector<rebuild::Row> rows = RowsOfList(list_);
    rebuild::Settings settings{ToStdPath(chosen), rebuild::Method::Copy, false, std::nullopt};
    rebuild::Plan plan = rebuild::MakePlan(dats_, rows, settings);
    const RebuildChoice choice = AskRebuild(RebuildPlanText(PlannedOf(plan, rows, chosen)));
    if (choice == RebuildChoice::Cancel) {
        TakeFocusBack();
        return;
    }
    if (choice == RebuildChoice::Link) {
        settings.method = rebuild::Method::Link;
        plan = rebuild::MakePlan(dats_, rows, settings);
    }
    const rebuild::Outcome outcome = RunRebuildPlan(plan, rows);
    if (EndIfAsked()) {
        return;
    }
    const RebuildDone done = DoneOf(outcome, rows, chosen);
    const QStringList lines = done.conflicts + done.failed;
    prompter_->Tell(this, RebuildDoneText(done, kLinesShown),
                    outcome.Clean() ? BoxIcon::None : BoxIcon::Critical,
                    lines.size() > kLinesShown ? lines.join(QLatin1Char('\n')) : QString());
    TakeFocusBack();
}

RebuildChoice MainWindow::AskRebuild(const QString& plan) {
    if (confirmRebuild_) {
        return confirmRebuild_(this, plan);
    }
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kAppTitle), plan,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    auto* link = new QCheckBox(RebuildLinkText(), &box);
    box.setCheckBox(link);
    if (box.exec() != QMessageBox::Ok) {
        return RebuildChoice::Cancel;
    }
    return link->isChecked() ? RebuildChoice::Link : RebuildChoice::Copy;
}

rebuild::Outcome MainWindow::RunRebuildPlan(const rebuild::Plan& plan,
                                            std::span<const rebuild::Row> rows) {
    state_ = State::Importing;
    rebuildCancel_ = false;
    std::atomic<std::size_t> done{0};
    std::atomic<bool> finished{false};
    rebuild::Progress progress;
    progress.advanced = [&done](std::size_t d, std::size_t) { done = d; };
    progress.cancel = &rebuildCancel_;
    progress.step = rebuildStep_;
    progress.jobs = std::max(1, readJobs_);

    // As the import shows it: top-most, the list (the drop target) hidden meanwhile.
    SetTopMost(progress_, 1);
    rom_->setVisible(false);
    progress_->SetLabel(ProgressWindow::kPathLabel, FromStdPath(plan.settings.out));
    progress_->SetLabel(ProgressWindow::kPhaseLabel, QString::fromUtf8(kRebuildingText));
    progress_->SetLabel(ProgressWindow::kCounterLabel, QString());
    const int total = static_cast<int>(plan.steps.size());
    progress_->Bar()->setMaximum(std::max(1, total));
    progress_->Bar()->setValue(0);
    progress_->show();
    progress_->raise();
    progress_->activateWindow();

    rebuild::Outcome outcome;
    QEventLoop loop;
    QTimer follow;
    follow.setInterval(kFollowMs);
    connect(&follow, &QTimer::timeout, &loop, [&] {
        const int d = static_cast<int>(done.load());
        progress_->Bar()->setValue(std::min(d, total));
        progress_->SetLabel(ProgressWindow::kCounterLabel,
                            QString::number(d) + QLatin1Char('/') + QString::number(total));
        if (finished) {
            loop.quit();
        }
    });
    std::thread worker([&] {
        outcome = rebuild::Execute(plan, rows, progress);
        finished = true;
    });
    follow.start();
    loop.exec();
    follow.stop();
    worker.join();

    progress_->hide();
    rom_->setVisible(true);
    return outcome;
}

}  // namespace zider::ui
