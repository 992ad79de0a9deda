#include "files/rom_names.h"

#include "core/ascii.h"

namespace zider {

namespace {

constexpr std::string_view kGzipEnding = ".gz";

}  // namespace

bool EndsLikeRomName(std::string_view name) {
    // Both endings are ASCII, and in UTF-8 an ASCII byte is always a character of
    // its own, so the last three bytes stand for the last three characters. A name
    // of fewer than three characters, padded with blanks, can never match either.
    return ascii::EndsWithIgnoringCase(name, ".gb") || ascii::EndsWithIgnoringCase(name, "gbc");
}

bool IsArchiveName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, ".zip") || ascii::EndsWithIgnoringCase(name, ".7z");
}

bool IsGzipName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, kGzipEnding);
}

std::string_view GzipMemberName(std::string_view gzipName) {
    return IsGzipName(gzipName) ? gzipName.substr(0, gzipName.size() - kGzipEnding.size())
                                : gzipName;
}

bool IsDatName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, ".dat") || ascii::EndsWithIgnoringCase(name, ".xml");
}

bool IsDatFileName(std::string_view name) {
    return IsDatName(name) || IsArchiveName(name) || IsGzipName(name);
}

}  // namespace zider
