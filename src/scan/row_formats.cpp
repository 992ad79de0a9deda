/*
 * Appends a row's fields to a growing text, as an escaped HTML cell or as a line of JSON. Both
 * writers leave what out already holds untouched, so a caller can build a long text in one string.
 */
#include "scan/row_formats.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>

#include "core/utf8.h"
#include "export/game_list.h"

namespace zider::scan {

namespace {

// pugixml prints into the row's text through this.
struct AppendWriter final : pugi::xml_writer {
    explicit AppendWriter(std::string& out) : out(out) {}
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
    std::string& out;
};

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text) {
    // A text without these three characters is appended as it stands, which spares building a
    // document for it.
    if (std::ranges::none_of(text, [](char c) { return c == '&' || c == '<' || c == '>'; })) {
        out += text;
        return;
    }
    pugi::xml_document document;
    pugi::xml_node cell = document.append_child(pugi::node_pcdata);
    // The copy supplies the terminating null that a string_view does not promise.
    cell.set_value(std::string(text).c_str());
    AppendWriter writer(out);
    cell.print(writer, "", pugi::format_raw);
}

void AppendJsonRow(std::string& out, const RomList& list, int position,
                   std::span<const Column> columns) {
    AppendJsonRow(out, list.Row(position), columns);
}

void AppendJsonRow(std::string& out, const RomRow& row, std::span<const Column> columns) {
    // The ordered object keeps the columns in the order given; the plain one would sort them by
    // title.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Column c : columns) {
        const std::string title(kColumns[ColumnIndex(c)].title);
        if (c == Column::FileSize) {
            object[title] = row.fileSize;
        } else {
            // Repaired first because dump() throws on invalid UTF-8.
            object[title] = utf8::Repair(GameListWriter::TextOf(row, c));
        }
    }
    out += object.dump();
    out += '\n';
}

}  // namespace zider::scan
