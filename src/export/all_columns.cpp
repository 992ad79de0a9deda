/*
 * Builds the whole CSV text in memory from the column table and the list, then hands it to
 * SaveFileBytes, which replaces the target. Header and rows go through one line builder, so their
 * fields always match in number and order.
 */
#include "export/all_columns.h"

#include "core/csv.h"
#include "core/utf8.h"

namespace zider {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// AllColumns takes the table's first kAllColumnCount entries, so Blank must stay last.
static_assert(kColumns[kAllColumnCount].column == Column::Blank,
              "every column before Blank is saved");

}  // namespace

std::array<Column, kAllColumnCount> AllColumns() {
    std::array<Column, kAllColumnCount> columns{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i] = kColumns[i].column;
    }
    return columns;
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
    // List positions count from 1.
    for (int position = 1; position <= list.Count(); ++position) {
        appendLine([&list, position](Column c) {
            return utf8::Repair(GameListWriter::TextOf(list, position, c));
        });
    }
    return out;
}

SaveOutcome SaveAllColumns(const RomList& list, const std::string& target,
                           const CreateTemporaryFile& createTemporary) {
    // An empty list is still saved, as its header line alone, where SaveGameList writes nothing.
    return SaveFileBytes(target, AllColumnsCsv(list), createTemporary);
}

}  // namespace zider
