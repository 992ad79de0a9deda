// Window geometry is designed in twips; the screen works in pixels, 15 twips to one.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zider::ui {

inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel, halves away from zero, so 1075 twips give 72 pixels.
constexpr int Px(int twips) {
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

constexpr int Twips(int pixels) {
    return pixels * kTwipsPerPixel;
}

inline QPoint PxPoint(int left, int top) {
    return {Px(left), Px(top)};
}
inline QSize PxSize(int width, int height) {
    return {Px(width), Px(height)};
}
inline QRect PxRect(int left, int top, int width, int height) {
    return {Px(left), Px(top), Px(width), Px(height)};
}

}  // namespace zider::ui
