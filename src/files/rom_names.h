// Which file names are taken for ROM images.
#pragma once

#include <string_view>

namespace zider {

// True when the last three characters, ASCII-lower-cased, are ".gb" or "gbc".
bool EndsLikeRomName(std::string_view name);

}  // namespace zider
