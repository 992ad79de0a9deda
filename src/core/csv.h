// CSV fields as RFC 4180 writes them, for every CSV the program writes beyond the
// export's own fields.
#pragma once

#include <string>
#include <string_view>

namespace zider {

// A field holding a comma, a double quote or a line end is written in double
// quotes, each of its quotes doubled; any other as it is.
void AppendCsvField(std::string& out, std::string_view text);

}  // namespace zider
