#include "shown_text.h"

#include <algorithm>

namespace zider::ui {

namespace {

// Where a text longer than the bound is cut: never between the halves of a pair.
qsizetype CutAt(QStringView text) {
    qsizetype at = std::min(text.size(), kShownChars);
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate()) {
        --at;
    }
    return at;
}

}  // namespace

bool HasNoGlyph(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xF8F0 && c <= 0xF8F3);
}

QString CellText(const std::string& utf8) {
    // A character takes at most four bytes, so this prefix holds the bound's worth of
    // characters unless some of them are left out.
    std::size_t bytes = std::min(utf8.size(), static_cast<std::size_t>(kShownChars) * 4);
    while (bytes > 0 && bytes < utf8.size() &&
           (static_cast<unsigned char>(utf8[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    const QString decoded = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(bytes));
    // The same marks as a text box's line, so a title reads alike in the list and in
    // the side windows.
    const QString shown = ShownLine(decoded);
    if (bytes < utf8.size() && !shown.endsWith(QChar(kCutMark))) {
        return shown + QChar(kCutMark);
    }
    return shown;
}

QString ShownLine(QStringView whole) {
    const qsizetype cut = CutAt(whole);
    QString shown = whole.left(cut).toString();
    for (QChar& c : shown) {
        if (HasNoGlyph(c.unicode())) {
            c = QChar(kNoGlyphMark);
        }
    }
    if (cut < whole.size()) {
        shown.append(QChar(kCutMark));
    }
    return shown;
}

QString StoodFor(QStringView whole, qsizetype from, qsizetype to) {
    const qsizetype cut = CutAt(whole);
    from = std::clamp<qsizetype>(from, 0, cut);
    if (cut < whole.size() && to > cut) {
        return whole.mid(from).toString();
    }
    to = std::clamp<qsizetype>(to, from, cut);
    return whole.mid(from, to - from).toString();
}

}  // namespace zider::ui
