// The lister's own ways of writing a row's fields: the fields it adds beyond the
// export's, quoted (CSV) or escaped (HTML), and a row as one line of JSON.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "list/columns.h"
#include "list/rom_list.h"

namespace zider::scan {

// RFC 4180: a field holding a comma, a double quote or a line end is written in
// double quotes, each of its quotes doubled; any other as it is.
void AppendCsvField(std::string& out, std::string_view text);

// The text of an HTML table cell: "&", "<" and ">" as references.
void AppendHtmlText(std::string& out, std::string_view text);

// One JSON object and a line end: for each column its title and its text as UTF-8
// (U+FFFD for each byte that starts no character), FileSize as a number.
void AppendJsonRow(std::string& out, const RomList& list, int position,
                   std::span<const Column> columns);

}  // namespace zider::scan
