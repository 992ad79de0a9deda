// The lister's rebuild and its undo: the rows it listed placed under OUT, told on
// standard error, the plan printed on standard output for --dry-run.
#pragma once

#include <string>
#include <vector>

#include "dat/dat_library.h"
#include "scan/collection_outputs.h"
#include "scan/options.h"

namespace zider::scan {

// The rebuild of the rows listed (every row is read already); false when a
// conflict or a failure was met (told).
bool RunRebuild(const Options& options, const DatLibrary& dats,
                const std::vector<CollectedRow>& rows, const TellError& tell);

// --undo OUT: the exit status, 1 when a move could not be undone (told).
int RunUndo(const std::string& out, const TellError& tell);

}  // namespace zider::scan
