#include "export/game_list.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

#include "core/codepage.h"
#include "core/paths.h"
#include "files/native_path.h"
#include "list/columns.h"

namespace zider {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kCsvName = "list.txt";
constexpr std::string_view kHtmlName = "list.htm";
constexpr std::string_view kTableStart = "<table width=150% border=1>";
constexpr std::string_view kTableEnd = "</table>";
constexpr std::string_view kWrittenSystem = "GB";

static_assert(kExportedColumnCount == 15, "the game list has fifteen fields, Name to CheckSum");

void AppendField(std::string& out, std::string_view text, bool first, bool asCsv) {
    if (asCsv) {
        if (!first) {
            out += ',';
        }
        out += text;
    } else {
        out += "<td>";
        out += text;
        out += "</td>";
    }
}

std::filesystem::path FsPath(const std::string& path) {
    return NativePath(path);
}

SaveOutcome Failed(Failure what, const std::string& path, std::string reason) {
    return {SaveOutcome::Kind::Failed, path, Error{what, path, std::move(reason)}};
}

// A name of its own beside the target, so a second writer never shares the file.
std::string TemporaryName(std::string_view fileName) {
    static unsigned counter = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return "~" + std::string(fileName) + "." + std::to_string(stamp) + "." +
           std::to_string(++counter) + ".tmp";
}

}  // namespace

std::vector<Column> ListerColumns(bool withPath, bool withHashes, bool withDat) {
    std::vector<Column> extra;
    if (withPath) {
        extra.push_back(Column::FilePath);
    }
    if (withHashes) {
        extra.push_back(Column::CRC32);
        extra.push_back(Column::SHA1);
    }
    if (withDat) {
        extra.push_back(Column::DatName);
        extra.push_back(Column::DatCheck);
    }
    return extra;
}

std::string GameListText(const RomList& list, bool asCsv, std::span<const Column> extra) {
    std::vector<Column> columns;
    columns.reserve(kExportedColumnCount + extra.size());
    for (int c = 0; c < kExportedColumnCount; ++c) {
        columns.push_back(static_cast<Column>(c));
    }
    columns.insert(columns.end(), extra.begin(), extra.end());
    // Sized in one pass over the cells so the text is built without reallocation.
    constexpr std::size_t kCellMarkup = 9;  // "<td>" + "</td>", or one comma
    constexpr std::size_t kRowMarkup = 16;  // "<tr>" + "</tr>" + line end
    std::size_t size = 256;
    for (int i = 1; i <= list.Count(); ++i) {
        size += kRowMarkup;
        for (const Column c : columns) {
            size += list.Text(i, c).size() + kCellMarkup;
        }
    }
    std::string out;
    out.reserve(size);

    if (!asCsv) {
        out += kTableStart;
        out += "<tr>";
    }
    for (const Column& c : columns) {
        AppendField(out, kColumns[ColumnIndex(c)].title, &c == columns.data(), asCsv);
    }
    if (!asCsv) {
        out += "</tr>";
    }
    out += kLineEnd;

    for (int i = 1; i <= list.Count(); ++i) {
        if (!asCsv) {
            out += "<tr>";
        }
        for (const Column& c : columns) {
            AppendField(out, list.Text(i, c), &c == columns.data(), asCsv);
        }
        if (!asCsv) {
            out += "</tr>";
        }
        out += kLineEnd;
    }
    if (!asCsv) {
        out += kTableEnd;
    }
    // The writer ends the file with one more line end: after the last row in CSV, so
    // the file ends with an empty line, and after the table's end tag in HTML.
    out += kLineEnd;
    return out;
}

SaveOutcome SaveGameList(const RomList& list, const std::string& programFolder,
                         std::string_view systemCode, bool asCsv) {
    if (list.Count() == 0) {
        return {};
    }
    const std::string_view fileName = asCsv ? kCsvName : kHtmlName;
    const std::string target = JoinPath(programFolder, fileName);
    const std::string temporary = JoinPath(programFolder, TemporaryName(fileName));

    // Only the "GB" system has a writer; every other code leaves an empty file.
    const std::string bytes =
        systemCode == kWrittenSystem ? codepage::Encode(GameListText(list, asCsv)) : std::string();

    std::error_code ignored;
    errno = 0;
    std::ofstream file(FsPath(temporary), std::ios::binary | std::ios::trunc);
    if (!file) {
        const int err = errno;
        return Failed(Failure::Create, target, err != 0 ? SystemReason(err) : std::string());
    }
    errno = 0;
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (file.fail()) {
        const int err = errno;
        std::filesystem::remove(FsPath(temporary), ignored);
        return Failed(Failure::Write, target, err != 0 ? SystemReason(err) : std::string());
    }

    std::error_code renamed;
    std::filesystem::rename(FsPath(temporary), FsPath(target), renamed);
    if (renamed) {
        std::filesystem::remove(FsPath(temporary), ignored);
        return Failed(Failure::Replace, target, renamed.message());
    }
    return {SaveOutcome::Kind::Saved, target, {}};
}

}  // namespace zider
