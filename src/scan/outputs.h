// The files the lister writes, and the rule that none of them is one of its inputs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/input_guard.h"
#include "scan/options.h"

namespace zider::scan {

// Every file the lister writes, by the option that names it, that is known before
// the DATs are read: not the fixdats of --fixdat FOLDER, named after their DATs.
std::vector<std::pair<std::string_view, std::string>> Outputs(const Options& options);

// Whether the lister writes any file besides standard output.
bool WritesFiles(const Options& options);

// Every input named on the command line: the DATs, the user list and the PATHs.
InputGuard NamedInputs(const Options& options);

// An output that would replace or write through an input is a usage error: told
// here (TellUsageError), and then nothing may be written (true).
bool OutputOverInput(const InputGuard& guard, const Options& options);

}  // namespace zider::scan
