#include "export/game_list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <variant>

#include "core/codepage.h"
#include "core/name_text.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "export/new_file.h"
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

void OpenField(std::string& out, bool first, bool asCsv) {
    if (asCsv) {
        if (!first) {
            out += ',';
        }
    } else {
        out += "<td>";
    }
}

void CloseField(std::string& out, bool asCsv) {
    if (!asCsv) {
        out += "</td>";
    }
}

// Names come from file names and gb.dat, where any control character can stand; the
// header's fields are written as the cartridge holds them (a licensee code of two NULs
// is common and the list has always kept it), but for the line ends a made-up title
// may hold: a row is always one line.
void AppendField(std::string& out, std::string_view text, bool first, bool asCsv, bool name) {
    OpenField(out, first, asCsv);
    if (name) {
        AppendWithoutLineControls(out, text);
    } else if (std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n'; })) {
        out += text;
    } else {
        for (const char ch : text) {
            if (ch == '\r' || ch == '\n') {
                out += utf8::kReplacement;
            } else {
                out += ch;
            }
        }
    }
    CloseField(out, asCsv);
}

namespace fs = std::filesystem;

// The system's limit on links followed in one path (SYMLOOP_MAX on Linux).
constexpr int kLinkLimit = 40;

SaveOutcome Failed(Failure what, const std::string& path, std::string reason) {
    return {SaveOutcome::Kind::Failed, path, Error{what, path, std::move(reason)}};
}

std::string ReasonOf(int err) {
    return err != 0 ? SystemReason(err) : std::string();
}

// A name of its own beside the target, so a second writer never shares the file: the
// moment this process first named one, which another process started apart from it
// does not share, then a count that no two saves of this process share, on any
// thread. The file is still created exclusively, a name that is taken passed over.
std::string TemporaryName(std::string_view fileName) {
    static const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    static std::atomic<unsigned long long> counter{0};
    return "~" + std::string(fileName) + "." + std::to_string(stamp) + "." +
           std::to_string(counter.fetch_add(1) + 1) + ".tmp";
}

// The file a path finally leads to through symbolic links (a link's relative target
// counts from the link's folder), or the system's error number. A list kept as a
// link elsewhere is replaced there, and the link stays a link.
std::variant<std::string, int> ResolveLinks(const std::string& path) {
    fs::path p = NativePath(path);
    for (int followed = 0; followed <= kLinkLimit; ++followed) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            return followed == 0 ? path : PathString(p);
        }
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) {
            return ec.value();
        }
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return ELOOP;
}

// A list its owner may not write was protected by the user. Renaming over it would
// succeed all the same, so the export asks first; by its permission bits, since to
// the superuser every file is writable.
bool IsProtected(const fs::file_status& status) {
    return fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The errors of a folder that takes no new file: no permission, or a read-only mount.
bool RefusesNewFiles(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

// Names tried for the temporary file before the save gives up: each one that exists
// already (left by a writer that died, or made by someone else) is passed over.
constexpr int kTemporaryNameTries = 16;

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

GameListWriter::GameListWriter(bool asCsv, std::span<const Column> extra, FieldText extraText)
    : asCsv_(asCsv), extraText_(std::move(extraText)) {
    columns_.reserve(kExportedColumnCount + extra.size());
    for (int c = 0; c < kExportedColumnCount; ++c) {
        columns_.push_back(static_cast<Column>(c));
    }
    columns_.insert(columns_.end(), extra.begin(), extra.end());
}

void GameListWriter::AppendHeader(std::string& out) const {
    if (!asCsv_) {
        out += kTableStart;
        out += "<tr>";
    }
    for (const Column& c : columns_) {
        AppendField(out, kColumns[ColumnIndex(c)].title, &c == columns_.data(), asCsv_, false);
    }
    if (!asCsv_) {
        out += "</tr>";
    }
    out += kLineEnd;
}

std::string GameListWriter::TextOf(const RomList& list, int position, Column c) {
    return TextOf(list.Row(position), c);
}

std::string GameListWriter::TextOf(const RomRow& row, Column c) {
    // As a row writes it: the header's fields keep the cartridge's bytes, names and
    // the fields past the export's lose their control characters.
    if (ColumnIndex(c) >= row.text.size()) {
        return {};
    }
    const std::string& text = row.text[ColumnIndex(c)];
    if (c != Column::Name && static_cast<int>(c) < kExportedColumnCount) {
        return text;
    }
    std::string shown;
    if (c == Column::FilePath) {
        AppendWithoutLineControls(shown, PathText(text));
    } else {
        AppendWithoutLineControls(shown, text);
    }
    return shown;
}

void GameListWriter::AppendRow(std::string& out, const RomList& list, int position) const {
    AppendRow(out, list.Row(position));
}

void GameListWriter::AppendRow(std::string& out, const RomRow& row) const {
    if (!asCsv_) {
        out += "<tr>";
    }
    for (const Column& c : columns_) {
        const bool first = &c == columns_.data();
        if (extraText_ && &c - columns_.data() >= kExportedColumnCount) {
            OpenField(out, first, asCsv_);
            extraText_(out, TextOf(row, c));
            CloseField(out, asCsv_);
        } else {
            // A loose file's FilePath holds the file system's bytes; it is written as
            // text. Every other cell is written from where it is, never copied first.
            const std::string& text = row.text[ColumnIndex(c)];
            if (c == Column::FilePath) {
                AppendField(out, PathText(text), first, asCsv_, true);
            } else {
                AppendField(out, text, first, asCsv_, c == Column::Name);
            }
        }
    }
    if (!asCsv_) {
        out += "</tr>";
    }
    out += kLineEnd;
}

void GameListWriter::AppendEnd(std::string& out) const {
    if (!asCsv_) {
        out += kTableEnd;
    }
    // The writer ends the file with one more line end: after the last row in CSV, so
    // the file ends with an empty line, and after the table's end tag in HTML.
    out += kLineEnd;
}

std::string GameListText(const RomList& list, bool asCsv, std::span<const Column> extra) {
    const GameListWriter writer(asCsv, extra);
    // Sized in one pass over the cells so the text is built without reallocation.
    constexpr std::size_t kCellMarkup = 9;  // "<td>" + "</td>", or one comma
    constexpr std::size_t kRowMarkup = 16;  // "<tr>" + "</tr>" + line end
    std::size_t size = 256;
    for (int i = 1; i <= list.Count(); ++i) {
        size += kRowMarkup;
        for (const Column c : writer.Columns()) {
            size += list.Text(i, c).size() + kCellMarkup;
        }
    }
    std::string out;
    out.reserve(size);
    writer.AppendHeader(out);
    for (int i = 1; i <= list.Count(); ++i) {
        writer.AppendRow(out, list, i);
    }
    writer.AppendEnd(out);
    return out;
}

SaveOutcome SaveGameList(const RomList& list, const std::string& programFolder,
                         std::string_view systemCode, bool asCsv,
                         const CreateTemporaryFile& createTemporary) {
    if (list.Count() == 0) {
        return {};
    }
    const std::string_view fileName = asCsv ? kCsvName : kHtmlName;
    const std::string target = JoinPath(programFolder, fileName);

    // Only the "GB" system has a writer; every other code leaves an empty file.
    const std::string bytes =
        systemCode == kWrittenSystem ? codepage::Encode(GameListText(list, asCsv)) : std::string();
    return SaveFileBytes(target, bytes, createTemporary);
}

namespace {

// Writes over file itself, the outcome told for target.
SaveOutcome SavedInPlace(const std::string& file, const std::string& target,
                         const std::string& bytes) {
    if (const auto fault = WriteInPlace(file, bytes)) {
        return Failed(fault->what, target, ReasonOf(fault->err));
    }
    return {SaveOutcome::Kind::Saved, target, {}};
}

// Creates made at a new temporary path, named into temporary; a name that exists is
// never reused but tried again under another. The system's refusal, or nothing.
template <typename TemporaryPath>
std::optional<int> CreateTemporary(NewFile& made, std::string& temporary,
                                   const TemporaryPath& temporaryPath,
                                   const CreateTemporaryFile& createTemporary) {
    std::optional<int> refused;
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        temporary = temporaryPath();
        refused = createTemporary ? createTemporary(temporary) : std::nullopt;
        if (!refused) {
            refused = made.Create(temporary);
        }
        if (refused != EEXIST) {
            break;
        }
    }
    return refused;
}

}  // namespace

SaveOutcome SaveFileBytes(const std::string& target, const std::string& bytes,
                          const CreateTemporaryFile& createTemporary) {
    const std::string_view fileName = FileNameOf(target);
    // The temporary file's path: the target's with its own name.
    const auto beside = [&target, fileName](std::string_view name) {
        return target.substr(0, target.size() - fileName.size()) + std::string(name);
    };
    // A pipe or a device (a FIFO, /dev/null, a shell's /dev/fd/N) is written to as it
    // is: a rename would put a plain file in its place. Asked through the links, as
    // the system opens it.
    std::error_code unknown;
    const fs::file_status opened = fs::status(NativePath(target), unknown);
    if (fs::exists(opened) && !fs::is_regular_file(opened) && !fs::is_directory(opened)) {
        return SavedInPlace(target, target, bytes);
    }
    const auto resolved = ResolveLinks(target);
    if (const int* err = std::get_if<int>(&resolved)) {
        return Failed(Failure::Create, target, SystemReason(*err));
    }
    const std::string& file = std::get<std::string>(resolved);
    std::error_code ignored;
    const fs::file_status status = fs::status(NativePath(file), ignored);
    if (IsProtected(status)) {
        return Failed(Failure::Protected, target, {});
    }

    // Beside the file that is replaced: a rename never crosses file systems.
    const auto temporaryPath = [&] {
        return file == target ? beside(TemporaryName(fileName))
                              : JoinPath(PathString(NativePath(file).parent_path()),
                                         TemporaryName(FileNameOf(file)));
    };
    NewFile made;
    std::string temporary;
    const std::optional<int> refused =
        CreateTemporary(made, temporary, temporaryPath, createTemporary);
    if (refused) {
        // A folder that takes no new file may still let its list be written over.
        if (RefusesNewFiles(*refused) && fs::is_regular_file(status)) {
            return SavedInPlace(file, target, bytes);
        }
        return Failed(Failure::Create, target, ReasonOf(*refused));
    }
    // The list keeps who may read it: a list of mode 0640 is never made world-readable.
    made.TakeModeOf(file);
    if (const auto fault = made.WriteAndClose(bytes)) {
        fs::remove(NativePath(temporary), ignored);
        return Failed(fault->what, target, ReasonOf(fault->err));
    }

    std::error_code renamed;
    fs::rename(NativePath(temporary), NativePath(file), renamed);
    if (renamed) {
        fs::remove(NativePath(temporary), ignored);
        return Failed(Failure::Replace, target, renamed.message());
    }
    return {SaveOutcome::Kind::Saved, target, {}};
}

}  // namespace zider
