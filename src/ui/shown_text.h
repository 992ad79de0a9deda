// What the windows draw of a text. A display name may be megabytes long and a title
// may hold bytes with no character; what is drawn is bounded and drawable, while the
// owner of the text (the list's cell, a text box's line) keeps it whole for the lines,
// the export and the clipboard.
#pragma once

#include <QString>
#include <QStringView>
#include <string>

namespace zider::ui {

// At most this many characters of one text or line are drawn.
inline constexpr qsizetype kShownChars = 4096;
// Ends a text cut at the bound; in a text box it stands for the rest of the line.
inline constexpr char16_t kCutMark = u'\u2026';
// Drawn in a text box for a character that no font draws: the mark Windows shows for
// a byte of the code page that has no character, as the title decoder does.
inline constexpr char16_t kNoGlyphMark = u'\u30FB';

// Control characters (C0, DEL, C1), which a title byte such as 0x80 decodes to, and
// the private-use characters that the code page gives the bytes 0xA0 and 0xFD-0xFF.
bool HasNoGlyph(char16_t c);

// A list cell's text as drawn: decoded only as far as the bound needs, then drawn as
// ShownLine draws a line, so a title reads the same in the list and in the side
// windows.
QString CellText(const std::string& utf8);

// A text box's line as drawn: each character without a glyph replaced by
// kNoGlyphMark, one for one, and cut after kShownChars characters with kCutMark.
QString ShownLine(QStringView whole);

// What the characters [from, to) of ShownLine(whole) stand for in whole: the same
// characters, except that the cut mark stands for the rest of the line.
QString StoodFor(QStringView whole, qsizetype from, qsizetype to);

}  // namespace zider::ui
