// Rows holding the same bytes: the duplicates of the collection.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dat/dat_library.h"

namespace zider {

// The rows (their places among the rows given) of one content, in row order.
using DuplicateGroup = std::vector<std::size_t>;

// Rows of the same size and SHA-1 are duplicates: each content held by two rows or
// more is one group, the groups in the order of their first rows. A row without a
// SHA-1 is in no group.
std::vector<DuplicateGroup> DuplicateGroups(std::span<const DatQuery> rows);

}  // namespace zider
