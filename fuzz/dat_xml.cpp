// Arbitrary bytes as a Logiqx XML DAT file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dat_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zider::fuzz::CheckRead(zider::ReadLogiqx(bytes), bytes);
    return 0;
}
