#include "userlist/user_list.h"

#include "core/codepage.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "files/whole_file.h"

namespace zider {

namespace {

constexpr std::string_view kFileName = "gb.dat";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr int kFieldsPerRecord = 4;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool HasNonAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}


// Splits the bytes into fields. Every delimiter is ASCII, and no Windows-31J trail
// byte is (trail bytes start at 0x40), so splitting before decoding cuts no
// character in two and a broken character cannot swallow a comma.
//
// Field rules:
// - A field ends at a comma, a line end (CR LF, or a lone LF or CR, as editors on
//   other systems save them) or the end of the bytes; the delimiter is consumed.
// - Blanks (space, tab) in front of a field are not part of it; blanks at the end
//   of an unquoted field are not either.
// - A field that starts with a double quote runs to the next lone double quote on
//   the same line; "" inside it is one literal quote. Text between the closing
//   quote and the delimiter is kept after the quoted text. A quote that is not
//   closed before the line end is taken as an ordinary character, so a missing
//   quote spoils one field and never swallows the lines after it.
class FieldReader {
  public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {
        // Blanks and line ends at the end of the file carry no record: a file that
        // ends in a line end, or in a few empty lines, has no extra empty record.
        dataEnd_ = bytes_.size();
        while (dataEnd_ > 0 && (IsBlank(bytes_[dataEnd_ - 1]) || IsLineEnd(bytes_[dataEnd_ - 1]))) {
            --dataEnd_;
        }
    }

    bool RecordLeft() const { return pos_ < dataEnd_; }
    bool FieldLeft() const { return pos_ < bytes_.size(); }

    // The next field's raw bytes.
    std::string Next() {
        while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) {
            ++pos_;
        }
        std::string field;
        if (pos_ < bytes_.size() && bytes_[pos_] == '"' && ReadQuoted(field)) {
            // The quoted text keeps its blanks; what follows the quote is unquoted.
            const std::size_t keep = field.size();
            ReadUnquoted(field);
            TrimTrailingBlanks(field, keep);
        } else {
            ReadUnquoted(field);
            TrimTrailingBlanks(field, 0);
        }
        SkipDelimiter();
        return field;
    }

  private:
    // On success appends the quoted text and leaves pos_ after the closing quote;
    // otherwise changes nothing.
    bool ReadQuoted(std::string& field) {
        std::string text;
        std::size_t p = pos_ + 1;
        while (p < bytes_.size() && !IsLineEnd(bytes_[p])) {
            if (bytes_[p] == '"') {
                if (p + 1 < bytes_.size() && bytes_[p + 1] == '"') {
                    text += '"';
                    p += 2;
                    continue;
                }
                field += text;
                pos_ = p + 1;
                return true;
            }
            text += bytes_[p];
            ++p;
        }
        return false;
    }

    void ReadUnquoted(std::string& field) {
        const std::size_t start = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) {
            ++pos_;
        }
        field.append(bytes_.substr(start, pos_ - start));
    }

    static void TrimTrailingBlanks(std::string& field, std::size_t keep) {
        std::size_t end = field.size();
        while (end > keep && IsBlank(field[end - 1])) {
            --end;
        }
        field.resize(end);
    }

    void SkipDelimiter() {
        if (pos_ >= bytes_.size()) {
            return;
        }
        if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') {
            pos_ += 2;
        } else {
            ++pos_;
        }
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t dataEnd_ = 0;
};

}  // namespace

std::vector<UserListEntry> ParseUserList(std::string_view bytes) {
    bool utf8 = false;
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
        utf8 = true;
    } else {
        utf8 = HasNonAscii(bytes) && codepage::IsValidUtf8(bytes);
    }
    // Plain ASCII reads the same both ways; the code page then only costs time.
    const bool ascii = !utf8 && !HasNonAscii(bytes);
    const auto text = [&](std::string raw) {
        if (ascii) {
            return raw;
        }
        return utf8 ? utf8::Repair(raw) : codepage::Decode(raw);
    };

    std::vector<UserListEntry> entries;
    FieldReader reader(bytes);
    while (reader.RecordLeft()) {
        std::string fields[kFieldsPerRecord];
        // A record cut short by the end of the file keeps its fields; the rest stay empty.
        for (int i = 0; i < kFieldsPerRecord && reader.FieldLeft(); ++i) {
            fields[i] = text(reader.Next());
        }
        entries.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                           std::move(fields[3])});
    }
    return entries;
}

std::optional<Error> UserList::LoadUserList(const std::string& programFolder) {
    if (loaded_) {
        return std::nullopt;
    }
    // Set before the file is opened: a file that cannot be read is reported once,
    // not on every drop.
    loaded_ = true;
    entries_.clear();
    first_.clear();

    const std::string path = UserListPath(programFolder);
    auto read = ReadWholeFile(path);
    if (auto* error = std::get_if<Error>(&read)) {
        if (error->what == Failure::Missing) {
            return std::nullopt;
        }
        return std::move(*error);
    }
    LoadFromBytes(std::get<std::string>(read));
    return std::nullopt;
}

void UserList::LoadFromBytes(std::string_view bytes) {
    loaded_ = true;
    entries_ = ParseUserList(bytes);
    Index();
}

void UserList::Index() {
    first_.clear();
    first_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // emplace keeps the earlier entry: the first in file order wins.
        first_.emplace(entries_[i].CartName + '\n' + entries_[i].SumKey, i);
    }
}

std::optional<std::string> UserList::FindDisplayName(std::string_view cartName,
                                                     std::string_view key) const {
    std::string lookup;
    lookup.reserve(cartName.size() + 1 + key.size());
    lookup.append(cartName).append(1, '\n').append(key);
    const auto found = first_.find(lookup);
    if (found == first_.end()) {
        return std::nullopt;
    }
    // Fields never hold a line end, so the joined key is unambiguous; checked all
    // the same, since the comparison must be exact whatever the caller passes.
    const UserListEntry& entry = entries_[found->second];
    if (entry.CartName != cartName || entry.SumKey != key) {
        return std::nullopt;
    }
    return entry.DisplayName;
}

void UserList::ArmUserListReload() {
    loaded_ = false;
    entries_.clear();
    first_.clear();
}

std::string EditorCommandLine(std::string_view programFolder) {
    // Always the Windows form: only the Windows build starts "notepad".
    std::string line = "notepad ";
    line += programFolder;
    if (!programFolder.ends_with('\\')) {
        line += '\\';
    }
    line += kFileName;
    return line;
}

std::string UserListPath(std::string_view programFolder) {
    return JoinPath(programFolder, kFileName);
}

}  // namespace zider
