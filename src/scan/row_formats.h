// The lister's own ways of writing a row's fields: the fields it adds beyond the
// export's, quoted (CSV) or escaped (HTML), and a row as one line of JSON.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/csv.h"
#include "list/columns.h"
#include "list/rom_list.h"

namespace zider::scan {

// RFC 4180 quoting, shared with the collection's CSV files.
using ::zider::AppendCsvField;

// The text of an HTML table cell: "&", "<" and ">" as references.
void AppendHtmlText(std::string& out, std::string_view text);

// One JSON object and a line end: for each column its title and its text as UTF-8
// (U+FFFD for each byte that starts no character), FileSize as a number.
void AppendJsonRow(std::string& out, const RomList& list, int position,
                   std::span<const Column> columns);
void AppendJsonRow(std::string& out, const RomRow& row, std::span<const Column> columns);

}  // namespace zider::scan
