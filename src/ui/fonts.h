// The two Japanese faces of the windows, with fallbacks that exist on Linux desktops
// so Japanese text never shows as boxes.
#pragma once

#include <QFont>

namespace zider::ui {

QFont GothicFont(double points = 9.0);    // "ＭＳ ゴシック"
QFont PGothicFont(double points = 9.75);  // "ＭＳ Ｐゴシック"

}  // namespace zider::ui
