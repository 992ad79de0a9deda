#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zider::ui {

namespace {

constexpr int kIconSize = 16;

// A cartridge seen from the front: a body with the cut top-right corner, a label and
// the grip ridges at the bottom.
QPixmap Cartridge(const QColor& body, const QColor& label, const QColor& accent) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);

    QPainterPath outline;
    outline.moveTo(2, 1);
    outline.lineTo(11, 1);
    outline.lineTo(14, 4);
    outline.lineTo(14, 15);
    outline.lineTo(2, 15);
    outline.closeSubpath();
    p.setPen(QColor(40, 40, 40));
    p.setBrush(body);
    p.drawPath(outline);

    p.setPen(Qt::NoPen);
    p.setBrush(label);
    p.drawRect(4, 4, 8, 6);
    p.setBrush(accent);
    p.drawRect(5, 5, 6, 2);

    p.setPen(QColor(60, 60, 60));
    for (int x = 4; x <= 12; x += 2) {
        p.drawLine(x, 12, x, 14);
    }
    return pixmap;
}

// A dot in the icon's lower right corner, ringed in dark grey so it shows on both
// cartridge colours and on a selected row.
QPixmap Marked(const QIcon& icon, const QColor& mark) {
    QPixmap pixmap = icon.pixmap(kIconSize, kIconSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(mark);
    constexpr int kDot = 7;
    p.drawEllipse(QRectF(kIconSize - kDot - 0.5, kIconSize - kDot - 0.5, kDot, kDot));
    return pixmap;
}

QColor MarkColour(DatCheck check) {
    switch (check) {
        case DatCheck::Ok:
            return {40, 190, 60};
        case DatCheck::BadDump:
            return {245, 160, 20};
        case DatCheck::Bad:
            return {225, 30, 30};
        case DatCheck::Unknown:
        case DatCheck::None:
            break;
    }
    return {};
}

}  // namespace

QIcon SystemIcon(std::string_view key) {
    if (key == "GB") {
        static const QIcon icon(
            Cartridge(QColor(120, 60, 200), QColor(255, 220, 60), QColor(230, 40, 60)));
        return icon;
    }
    if (key == "GB1") {
        static const QIcon icon(
            Cartridge(QColor(190, 190, 190), QColor(110, 110, 120), QColor(40, 40, 120)));
        return icon;
    }
    return {};
}

}  // namespace zider::ui

namespace zider::ui {

QIcon VerdictIcon(std::string_view key, DatCheck check) {
    const QColor mark = MarkColour(check);
    const QIcon plain = SystemIcon(key);
    if (!mark.isValid() || plain.isNull()) {
        return plain;
    }
    // Two cartridges by three marks, each drawn once.
    static QIcon made[2][3];
    QIcon& icon = made[key == "GB" ? 0 : 1][check == DatCheck::Ok        ? 0
                                            : check == DatCheck::BadDump ? 1
                                                                         : 2];
    if (icon.isNull()) {
        icon = QIcon(Marked(plain, mark));
    }
    return icon;
}

}  // namespace zider::ui
