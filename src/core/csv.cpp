#include "core/csv.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace zider {

void AppendCsvField(std::string& out, std::string_view text) {
    // A test per character: find_first_of would search its set once per character.
    if (std::ranges::none_of(
            text, [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        out += text;
        return;
    }
    // The quote as its own escape: a quote inside becomes two.
    std::ostringstream quoted;
    quoted << std::quoted(text, '"', '"');
    out += quoted.str();
}

}  // namespace zider
