/*
 * Gathers every row's size and hashes in one HeldFiles, then asks it once for the result.
 */
#include "import/held_rows.h"

#include <cstdint>

#include "list/columns.h"

namespace zider {

std::vector<DatHolding> HaveAndMissOfList(const DatLibrary& dats, const RomList& list) {
    HeldFiles held;
    for (int position = 1; position <= list.Count(); ++position) {
        // The query's fileName stays unset, unlike in JudgeRowByDats, so the row's name plays no
        // part.
        DatQuery row;
        row.size = static_cast<std::uint64_t>(list.FileSize(position));
        row.crc32 = list.Crc32(position);
        row.sha1 = list.Sha1(position);
        held.Add(row);
    }
    return held.HaveAndMiss(dats.Files());
}

}  // namespace zider
