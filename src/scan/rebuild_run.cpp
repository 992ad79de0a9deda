/*
 * Turns the collected rows into a rebuild plan, carries the plan out or prints it, and undoes
 * earlier moves from their journal. Steps and conflicts name their rows by index, so the one
 * vector made by RowsOf has to serve the planning, the execution and the messages. A dry run ends
 * before Execute, and its plan goes to standard output while conflicts and summaries go to
 * standard error. Rebuild and undo both take the hook from StepHook, which is empty unless the
 * environment asks for a stop.
 */
#include "scan/rebuild_run.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "core/name_text.h"
#include "core/utf8.h"
#include "rebuild/rebuild.h"

namespace zider::scan {

namespace {

using rebuild::Action;

// The tests end the process at a chosen step of a rebuild or undo, as a crash
// would: ZIDER5_TEST_EXIT_AT_STEP=k exits at the k-th step, with this status.
constexpr std::string_view kExitAtStep = "ZIDER5_TEST_EXIT_AT_STEP";
// Differs from the 0 and 1 that RunUndo returns, so a stop at a step can be told from an ordinary
// end.
constexpr int kStepExitStatus = 86;

// Gives an empty function when the variable is unset, does not begin with a number, overflows a
// long or is below 1. Reading stops at the first character that is no digit, so "3x" counts as 3.
std::function<void()> StepHook() {
    const char* value = std::getenv(kExitAtStep.data());
    if (value == nullptr) {
        return {};
    }
    long at = 0;
    const std::string_view text(value);
    if (std::from_chars(text.data(), text.data() + text.size(), at).ec != std::errc() || at < 1) {
        return {};
    }
    // The counter is shared because copying a std::function copies the lambda: with a counter of
    // its own, each copy would start again at 0. With at = 3 the third call gets 2 from fetch_add,
    // 2 + 1 matches, and _exit ends the process without running destructors or flushing streams.
    return [at, steps = std::make_shared<std::atomic<long>>(0)] {
        if (steps->fetch_add(1) + 1 == at) {
            ::_exit(kStepExitStatus);
        }
    };
}

// Paths as the messages spell them: text, and no control character.
std::string Shown(const std::string& path) {
    return WithoutControls(PathText(path));
}

// Row i of the result is collected row i; the indexes in plan and outcome rely on this order.
std::vector<rebuild::Row> RowsOf(const std::vector<CollectedRow>& rows) {
    std::vector<rebuild::Row> out;
    out.reserve(rows.size());
    for (const CollectedRow& row : rows) {
        // The second path is left empty when it equals the source, so it is filled just for rows
        // where the two differ.
        out.push_back({row.source, row.filePath == row.source ? std::string() : row.filePath,
                       row.size, row.crc32, row.sha1, row.fileName});
    }
    return out;
}

// A step with a member is spelled target|member, such as "a.zip|b.gb"; without one the target
// stands alone.
std::string TargetText(const rebuild::Step& step) {
    return step.member.empty() ? Shown(step.target)
                               : Shown(step.target) + "|" + WithoutControls(step.member);
}

// One line for each step, with three fields parted by tabs. The paths pass through Shown, so a tab
// or line end in a file name cannot add a field or a line.
void PrintPlan(const rebuild::Plan& plan, std::span<const rebuild::Row> rows) {
    std::string text;
    for (const rebuild::Step& step : plan.steps) {
        text += std::string(rebuild::ActionText(step.action)) + "\t" +
                Shown(rows[step.row].RowPath()) + "\t" + TargetText(step) + "\n";
    }
    std::cout << utf8::Repair(text) << std::flush;
}

// Serves both the conflicts a dry run finds in the plan and those the execution met. A set
// otherRow means another listed row has the target; an unset one means the bytes already standing
// there differ.
void TellConflict(const rebuild::Conflict& conflict, const rebuild::Plan& plan,
                  std::span<const rebuild::Row> rows) {
    (void)plan;
    std::string line = std::string(kProgram) +
                       ": conflict: " + Shown(rows[conflict.row].RowPath()) + " -> " +
                       Shown(conflict.target) + ": ";
    line += conflict.otherRow
                ? "taken by " + Shown(rows[*conflict.otherRow].RowPath()) + ", whose bytes differ"
                : "the target holds other bytes; nothing written";
    std::cerr << utf8::Repair(line) << "\n";
}

std::string NotPlacedText(const rebuild::Plan& plan) {
    std::string text = "not placed: BAD " + std::to_string(plan.bad) + ", BadDump " +
                       std::to_string(plan.badDump) + ", UnKnown " + std::to_string(plan.unknown);
    if (plan.settings.onePerGame) {
        text += ", not the title's game " + std::to_string(plan.notPreferred);
    }
    return text;
}

}  // namespace

// options.rebuild must be set, as it is dereferenced without a check.
bool RunRebuild(const Options& options, const DatLibrary& dats,
                const std::vector<CollectedRow>& collected, const TellError& tell) {
    const std::vector<rebuild::Row> rows = RowsOf(collected);
    rebuild::Settings settings;
    settings.out = *options.rebuild;
    // Move wins over link when both are set; with neither, files are copied.
    settings.method = options.move   ? rebuild::Method::Move
                      : options.link ? rebuild::Method::Link
                                     : rebuild::Method::Copy;
    settings.zip = options.zip;
    settings.onePerGame = options.onePerGame;
    const rebuild::Plan plan = rebuild::MakePlan(dats, rows, settings);
    if (options.dryRun) {
        PrintPlan(plan, rows);
        const std::size_t conflicts = plan.Count(Action::Conflict);
        for (const rebuild::Step& step : plan.steps) {
            if (step.action == Action::Conflict) {
                TellConflict({step.row, step.target, step.otherRow}, plan, rows);
            }
        }
        // What would be placed is what remains of the steps: 10 steps with 3 in place and 1 in
        // conflict give 10 - 3 - 1 = 6. A step has one action, so none is subtracted twice.
        std::cerr << "rebuild (dry run): would place "
                  << plan.steps.size() - plan.Count(Action::InPlace) - conflicts
                  << ", already in place " << plan.Count(Action::InPlace) << ", conflicts "
                  << conflicts << "; " << NotPlacedText(plan) << "\n";
        return conflicts == 0;
    }
    rebuild::Progress progress;
    progress.jobs = options.jobs;
    progress.step = StepHook();
    const rebuild::Outcome outcome = rebuild::Execute(plan, rows, progress);
    for (const rebuild::Conflict& conflict : outcome.conflicts) {
        TellConflict(conflict, plan, rows);
    }
    for (const Error& failure : outcome.failures) {
        tell(failure);
    }
    std::cerr << "rebuild: placed " << outcome.placed << ", already in place " << outcome.inPlace
              << ", conflicts " << outcome.conflicts.size() << ", failed "
              << outcome.failures.size() << "; " << NotPlacedText(plan) << "\n";
    return outcome.Clean();
}

int RunUndo(const std::string& out, const TellError& tell) {
    const rebuild::UndoOutcome outcome = rebuild::Undo(out, StepHook());
    // Without a journal there is nothing to take back, and the status is 1 rather than 0.
    if (!outcome.journal) {
        std::cerr << kProgram << ": " << Shown(out) << ": no journal of moves ("
                  << Shown(rebuild::MovesJournalPath(out)) << ")\n";
        return 1;
    }
    for (const rebuild::UndoTrouble& trouble : outcome.troubles) {
        using Kind = rebuild::UndoTrouble::Kind;
        // A failure that carries its own error is told through tell, and the continue keeps it
        // from being reported again below.
        if (trouble.kind == Kind::Failed && trouble.error) {
            tell(*trouble.error);
            continue;
        }
        std::string line = std::string(kProgram) + ": cannot undo ";
        switch (trouble.kind) {
            case Kind::Gone:
                line += Shown(trouble.target) + " -> " + Shown(trouble.source) +
                        ": the file is neither at its target nor at its source";
                break;
            case Kind::SourceTaken:
                line += Shown(trouble.target) + " -> " + Shown(trouble.source) +
                        ": another file stands at the source";
                break;
            case Kind::Unreadable:
            case Kind::Failed:
                line +=
                    "the journal's line " + Shown(trouble.source) + ": not a source and a target";
                break;
        }
        std::cerr << utf8::Repair(line) << "\n";
    }
    if (outcome.failure) {
        tell(*outcome.failure);
    }
    std::cerr << "undo: moved back " << outcome.undone << ", could not " << outcome.troubles.size()
              << "\n";
    // Both a single trouble and an overall failure give status 1; the summary above counts the
    // troubles alone.
    return outcome.troubles.empty() && !outcome.failure ? 0 : 1;
}

}  // namespace zider::scan
