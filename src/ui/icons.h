// The small system icons of the image list, drawn rather than shipped.
#pragma once

#include <QIcon>
#include <string_view>

namespace zider::ui {

// "GB" (a colour cartridge, for games that know the Game Boy Color) and "GB1" (the
// grey cartridge of the original Game Boy). Other keys give a null icon.
QIcon SystemIcon(std::string_view key);

}  // namespace zider::ui
