// Arbitrary bytes as a clrmamepro text DAT file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dat_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zider::fuzz::CheckRead(zider::ReadClrMamePro(bytes), bytes);
    return 0;
}
