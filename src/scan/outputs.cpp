/*
 * Gathers the paths a run would write and the paths it was told to read, and refuses a run in
 * which the two meet. OutputOverInput takes the list from Outputs and asks the guard about each
 * path in it, so the guard has to be filled by NamedInputs first.
 */
#include "scan/outputs.h"

#include <optional>

#include "core/name_text.h"
#include "rebuild/rebuild.h"

namespace zider::scan {

std::vector<std::pair<std::string_view, std::string>> Outputs(const Options& options) {
    // The option names are string literals, so the views in the pairs stay valid after the return.
    std::vector<std::pair<std::string_view, std::string>> outputs;
    if (options.fixdat && !options.fixdatFolder) {
        outputs.emplace_back("--fixdat", *options.fixdat);
    }
    if (options.report) {
        outputs.emplace_back("--report", *options.report);
    }
    if (options.duplicates) {
        outputs.emplace_back("--duplicates", *options.duplicates);
    }
    if (options.dir2dat) {
        outputs.emplace_back("--dir2dat", *options.dir2dat);
    }
    // The rebuild places its files under OUT without ever replacing one; its journal
    // is the one file there it adds to.
    if (options.rebuild && options.move && !options.dryRun) {
        outputs.emplace_back("--move", rebuild::MovesJournalPath(*options.rebuild));
    }
    return outputs;
}

// Wider than Outputs: a rebuild counts even when it copies or runs dry, so this can be true while
// Outputs is empty.
bool WritesFiles(const Options& options) {
    return options.fixdat || options.report || options.duplicates || options.dir2dat ||
           options.rebuild;
}

InputGuard NamedInputs(const Options& options) {
    InputGuard guard;
    for (const std::string& path : options.dats) {
        guard.AddNamed(path);
    }
    if (options.userList) {
        guard.AddNamed(*options.userList);
    }
    for (const std::string& path : options.paths) {
        guard.AddNamed(path);
    }
    return guard;
}

bool OutputOverInput(const InputGuard& guard, const Options& options) {
    for (const auto& [option, path] : Outputs(options)) {
        // The first clash ends the check, so one error is told at most.
        if (const std::optional<std::string> input = guard.InputAt(path)) {
            TellUsageError(std::string(option) + " " + PathText(path) +
                           " would overwrite the input " + PathText(*input));
            return true;
        }
    }
    return false;
}

}  // namespace zider::scan
