#include "files/rom_names.h"

#include "core/ascii.h"

namespace zider {

bool EndsLikeRomName(std::string_view name) {
    // Both endings are ASCII, and in UTF-8 an ASCII byte is always a character of
    // its own, so the last three bytes stand for the last three characters. A name
    // of fewer than three characters, padded with blanks, can never match either.
    return ascii::EndsWithIgnoringCase(name, ".gb") || ascii::EndsWithIgnoringCase(name, "gbc");
}

}  // namespace zider
