// The journal of the moves: written and flushed before the first file moves, so
// that whatever stops the run, each file it names is at its source or its target.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

namespace zider::rebuild {

using Move = std::pair<std::string, std::string>;  // source, target; absolute

// Appends a line for each move to the journal in out and flushes it and its folder.
std::optional<Error> AppendMoves(const std::string& out, const std::vector<Move>& moves);

}  // namespace zider::rebuild
