#include "export/all_columns.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "core/utf8.h"

namespace zider {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

static_assert(kColumns[kAllColumnCount].column == Column::Blank,
              "every column before Blank is saved");

bool NeedsQuotes(std::string_view text) {
    return std::ranges::any_of(
        text, [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}

}  // namespace

std::array<Column, kAllColumnCount> AllColumns() {
    std::array<Column, kAllColumnCount> columns{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i] = kColumns[i].column;
    }
    return columns;
}

void AppendCsvField(std::string& out, std::string_view text) {
    if (!NeedsQuotes(text)) {
        out += text;
        return;
    }
    // The quote as its own escape: a quote inside becomes two.
    std::ostringstream quoted;
    quoted << std::quoted(text, '"', '"');
    out += quoted.str();
}

std::string AllColumnsCsv(const RomList& list) {
    const std::array<Column, kAllColumnCount> columns = AllColumns();
    std::string out;
    const auto appendLine = [&out, &columns](const auto& fieldText) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            AppendCsvField(out, fieldText(columns[i]));
        }
        out += kLineEnd;
    };
    appendLine([](Column c) { return std::string(kColumns[ColumnIndex(c)].title); });
    for (int position = 1; position <= list.Count(); ++position) {
        appendLine([&list, position](Column c) {
            return utf8::Repair(GameListWriter::TextOf(list, position, c));
        });
    }
    return out;
}

SaveOutcome SaveAllColumns(const RomList& list, const std::string& target,
                           const CreateTemporaryFile& createTemporary) {
    return SaveFileBytes(target, AllColumnsCsv(list), createTemporary);
}

}  // namespace zider
