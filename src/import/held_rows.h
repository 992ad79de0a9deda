// What the rows of a list hold of the DATs loaded: have and miss, and the fixdat.
#pragma once

#include <vector>

#include "dat/collection.h"
#include "dat/dat_library.h"
#include "list/rom_list.h"

namespace zider {

// For each DAT of the library, in load order, against every row of the list by its
// size and hashes.
std::vector<DatHolding> HaveAndMissOfList(const DatLibrary& dats, const RomList& list);

}  // namespace zider
