#include "import/held_rows.h"

#include <charconv>
#include <cstdint>

#include "list/columns.h"

namespace zider {

std::vector<DatHolding> HaveAndMissOfList(const DatLibrary& dats, const RomList& list) {
    HeldFiles held;
    for (int position = 1; position <= list.Count(); ++position) {
        const std::string& sizeText = list.Text(position, Column::FileSize);
        DatQuery row;
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), row.size);
        row.crc32 = list.Text(position, Column::CRC32);
        row.sha1 = list.Text(position, Column::SHA1);
        held.Add(row);
    }
    return held.HaveAndMiss(dats.Files());
}

}  // namespace zider
