/*
 * Builds the two faces as ordered lists of family names: Qt takes the first one installed, and the
 * sans-serif hint steers the choice when none is.
 */
#include "fonts.h"

#include <QStringList>

namespace zider::ui {

namespace {

QFont WithFamilies(const QStringList& families, double points) {
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

}  // namespace

QFont GothicFont(double points) {
    return WithFamilies(
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
         QStringLiteral("IPAゴシック"), QStringLiteral("IPAPGothic")},
        points);
}

// Falls back in the opposite order to GothicFont: the proportional IPAPGothic comes before the
// fixed-pitch IPAGothic.
QFont PGothicFont(double points) {
    return WithFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                         QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                         QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")},
                        points);
}

}  // namespace zider::ui
