// The small system icons of the image list, drawn rather than shipped.
#pragma once

#include <QIcon>
#include <string_view>

#include "core/dat_check.h"

namespace zider::ui {

// "GB" (a colour cartridge, for games that know the Game Boy Color) and "GB1" (the
// grey cartridge of the original Game Boy). Other keys give a null icon.
QIcon SystemIcon(std::string_view key);

// The system icon with the DAT verdict marked in its lower right corner: a green
// dot for OK, an orange one for BadDump, a red one for BAD. UnKnown and no verdict
// leave the icon as it is.
QIcon VerdictIcon(std::string_view key, DatCheck check);

}  // namespace zider::ui
