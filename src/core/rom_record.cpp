/*
 * Copies as much of the header as the file holds into a zeroed array.
 */
#include "core/rom_record.h"

#include <algorithm>

namespace zider {

HeaderBytes HeaderFromFileBytes(std::span<const std::uint8_t> file) {
    HeaderBytes h{};
    // Without this test the unsigned subtraction below would wrap for a shorter file.
    if (file.size() > kHeaderStart) {
        const auto available = std::min(file.size() - kHeaderStart, kHeaderLength);
        std::copy_n(file.begin() + kHeaderStart, available, h.begin());
    }
    return h;
}

}  // namespace zider
