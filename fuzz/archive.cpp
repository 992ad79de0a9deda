// Arbitrary bytes as a .zip or .7z archive, through the member reading and the
// hashes: every input must end in rows or clear errors, in bounded memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/read_path.h"

namespace {

std::string Scratch(const char* ending) {
    return "/tmp/zider-fuzz-archive-" + std::to_string(::getpid()) + ending;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the name, so both readers see every input.
    const std::string path = Scratch(size > 0 && (data[0] & 1) ? ".7z" : ".zip");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const auto& item : zider::ReadPath(path, zider::ReadOptions{true})) {
        if (item.rowPath.rfind(path, 0) != 0) {
            __builtin_trap();  // every row and error names this archive
        }
        if (const auto* record = std::get_if<zider::RomRecord>(&item.result)) {
            if (!record->SHA1 || !record->CRC32 || record->FileSize < 0) {
                __builtin_trap();
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
