#include "userlist/user_list.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "absl/hash/hash.h"
#include "core/checksum.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "files/whole_file.h"
#include "list/rom_list.h"

namespace zider {

namespace {

constexpr std::string_view kFileName = "gb.dat";
constexpr int kFieldsPerRecord = 4;
constexpr char kFieldEnd = '\n';
// The index holds record numbers in 32 bits.
constexpr std::size_t kMaxRecords = std::numeric_limits<std::uint32_t>::max() - 1;

// Only spaces: a tab is part of a title as a ROM header gives it, and the line
// offered for such a row must name it again.
bool IsBlank(char c) {
    return c == ' ';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool IsAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

enum class Encoding {
    Utf8,        // well-formed UTF-8 (plain ASCII included): the bytes are the text
    BrokenUtf8,  // UTF-8 by its byte order mark, with bytes that start no character
    Windows31J,
};

struct Source {
    std::string_view bytes;  // without a byte order mark
    Encoding encoding = Encoding::Utf8;
    std::size_t nonAscii = 0;
};

Source Detect(std::string_view bytes) {
    Source source;
    if (bytes.starts_with(utf8::kByteOrderMark)) {
        source.bytes = bytes.substr(utf8::kByteOrderMark.size());
        source.encoding = utf8::IsValid(source.bytes) ? Encoding::Utf8 : Encoding::BrokenUtf8;
        return source;
    }
    source.bytes = bytes;
    source.nonAscii = static_cast<std::size_t>(
        std::count_if(bytes.begin(), bytes.end(), [](char c) { return !IsAscii(c); }));
    // Plain ASCII reads the same both ways. Windows-31J text seldom forms a three-
    // or four-byte UTF-8 sequence by chance, while its half-width katakana readily
    // form two-byte ones.
    if (source.nonAscii != 0 && !(utf8::IsValid(bytes) && utf8::HasLongSequence(bytes))) {
        source.encoding = Encoding::Windows31J;
    }
    return source;
}

void AppendText(std::string& out, std::string_view raw, Encoding encoding) {
    if (encoding == Encoding::Utf8 || std::all_of(raw.begin(), raw.end(), IsAscii)) {
        out.append(raw);
    } else if (encoding == Encoding::BrokenUtf8) {
        out += utf8::Repair(raw);
    } else {
        out += codepage::Decode(raw);
    }
}

// Splits the bytes into fields. Every delimiter is ASCII, and no Windows-31J trail
// byte is (trail bytes start at 0x40), so splitting before decoding cuts no
// character in two and a broken character cannot swallow a comma.
//
// Field rules:
// - A field ends at a comma, a line end (CR LF, or a lone LF or CR, as editors on
//   other systems save them) or the end of the bytes; the delimiter is consumed.
// - Blanks (spaces) in front of a field are not part of it; blanks at the end of
//   an unquoted field are not either.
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

    // The next field's raw bytes, valid until the next call.
    std::string_view Next() {
        while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) {
            ++pos_;
        }
        std::string_view field;
        if (pos_ < bytes_.size() && bytes_[pos_] == '"' && ReadQuoted()) {
            // The quoted text keeps its blanks; what follows the quote is unquoted.
            const std::size_t keep = quoted_.size();
            quoted_.append(ReadUnquoted());
            field = TrimTrailingBlanks(quoted_, keep);
        } else {
            field = TrimTrailingBlanks(ReadUnquoted(), 0);
        }
        SkipDelimiter();
        return field;
    }

  private:
    // On success leaves the quoted text in quoted_ and pos_ after the closing
    // quote; otherwise leaves pos_ alone.
    bool ReadQuoted() {
        quoted_.clear();
        std::size_t p = pos_ + 1;
        while (p < bytes_.size() && !IsLineEnd(bytes_[p])) {
            if (bytes_[p] == '"') {
                if (p + 1 < bytes_.size() && bytes_[p + 1] == '"') {
                    quoted_ += '"';
                    p += 2;
                    continue;
                }
                pos_ = p + 1;
                return true;
            }
            quoted_ += bytes_[p];
            ++p;
        }
        return false;
    }

    std::string_view ReadUnquoted() {
        const std::size_t start = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) {
            ++pos_;
        }
        return bytes_.substr(start, pos_ - start);
    }

    static std::string_view TrimTrailingBlanks(std::string_view field, std::size_t keep) {
        std::size_t end = field.size();
        while (end > keep && IsBlank(field[end - 1])) {
            --end;
        }
        return field.substr(0, end);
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
    std::string quoted_;
};

// Calls record() before each record, stopping when it returns false, and then
// field(raw, encoding) for each of the record's four fields. A record cut short by
// the end of the file keeps its fields; the rest are empty.
template <typename Record, typename Field>
void ReadRecords(const Source& source, Record&& record, Field&& field) {
    FieldReader reader(source.bytes);
    while (reader.RecordLeft() && record()) {
        for (int i = 0; i < kFieldsPerRecord; ++i) {
            field(reader.FieldLeft() ? reader.Next() : std::string_view{}, source.encoding);
        }
    }
}

// Every field but the last ends in a comma or a line end, CR LF counted once.
// Commas inside quotes make the estimate high, a mix of line ends low.
std::size_t EstimatedRecords(std::string_view bytes) {
    const auto count = [bytes](char c) {
        return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), c));
    };
    const std::size_t fields = count(',') + std::max(count('\n'), count('\r')) + 1;
    return fields / kFieldsPerRecord + 1;
}

// The text of a Windows-31J pair is three bytes, one more than the pair; UTF-8
// needs no more than its bytes, the field ends included.
std::size_t EstimatedText(const Source& source) {
    const std::size_t estimate = source.bytes.size() + kFieldsPerRecord;
    return source.encoding == Encoding::Windows31J ? estimate + source.nonAscii / 2 : estimate;
}

}  // namespace

std::vector<UserListEntry> ParseUserList(std::string_view bytes) {
    std::vector<UserListEntry> entries;
    int next = 0;
    ReadRecords(
        Detect(bytes),
        [&] {
            entries.emplace_back();
            next = 0;
            return true;
        },
        [&](std::string_view raw, Encoding encoding) {
            UserListEntry& e = entries.back();
            std::string* const fields[kFieldsPerRecord] = {&e.displayName, &e.cartName, &e.sumKey,
                                                           &e.remark};
            AppendText(*fields[next++], raw, encoding);
        });
    return entries;
}

std::optional<Error> UserList::LoadUserList(const std::string& programFolder) {
    if (loaded_) {
        return std::nullopt;
    }
    // Set before the file is opened: a file that cannot be read is reported once,
    // not on every drop.
    loaded_ = true;
    Clear();

    const std::string path = UserListPath(programFolder);
    auto read = ReadWholeFile(path, kUserListByteLimit);
    if (auto* error = std::get_if<Error>(&read)) {
        if (error->what == Failure::Missing) {
            return std::nullopt;
        }
        return std::move(*error);
    }
    {
        // The file's bytes go before the index is built, so the two never coexist.
        const std::string bytes = std::move(std::get<std::string>(read));
        Parse(bytes);
    }
    Index();
    return std::nullopt;
}

UserList::UserList() : self_(std::make_unique<const UserList*>(this)), index_(EmptyIndex(0)) {}

UserList::UserList(UserList&& other) : UserList() {
    *this = std::move(other);
}

UserList& UserList::operator=(UserList&& other) {
    // Swapped whole, each index with the self_ its hash and equality hold.
    std::swap(loaded_, other.loaded_);
    text_.swap(other.text_);
    starts_.swap(other.starts_);
    self_.swap(other.self_);
    index_.swap(other.index_);
    *self_ = this;
    *other.self_ = &other;
    return *this;
}

UserList::KeyIndex UserList::EmptyIndex(std::size_t records) const {
    KeyIndex index(0, KeyHash{self_.get()}, KeyEqual{self_.get()});
    // The constructor's count is of slots, which hold fewer keys than that; reserve
    // counts keys, so the index never grows while it is built.
    index.reserve(records);
    return index;
}

std::size_t UserList::KeyHash::operator()(const RecordKey& key) const {
    return absl::HashOf(absl::string_view(key.cartName.data(), key.cartName.size()),
                        absl::string_view(key.sumKey.data(), key.sumKey.size()));
}

std::size_t UserList::KeyHash::operator()(std::uint32_t record) const {
    return (*this)((*list)->Key(record));
}

bool UserList::KeyEqual::operator()(std::uint32_t record, const RecordKey& key) const {
    return (*list)->Key(record) == key;
}

void UserList::LoadFromBytes(std::string_view bytes) {
    loaded_ = true;
    Clear();
    Parse(bytes);
    Index();
}

void UserList::Clear() {
    // Swapped out, not cleared: a reload of a shorter list must not keep the
    // memory of a longer one.
    std::string().swap(text_);
    std::vector<std::size_t>().swap(starts_);
    index_ = EmptyIndex(0);
}

void UserList::Parse(std::string_view bytes) {
    const Source source = Detect(bytes);
    text_.reserve(EstimatedText(source));
    starts_.reserve(EstimatedRecords(source.bytes));
    ReadRecords(
        source,
        [this] {
            if (starts_.size() == kMaxRecords) {
                return false;
            }
            starts_.push_back(text_.size());
            return true;
        },
        [this](std::string_view raw, Encoding encoding) {
            AppendText(text_, raw, encoding);
            text_ += kFieldEnd;
        });
    // Estimates run over for half-width katakana, bytes replaced in broken UTF-8
    // and quoted commas; what is held stays close to what is needed.
    if (text_.capacity() - text_.size() > text_.size() / 8) {
        text_.shrink_to_fit();
    }
    if (starts_.capacity() - starts_.size() > starts_.size() / 8) {
        starts_.shrink_to_fit();
    }
}

void UserList::Index() {
    const std::size_t records = starts_.size();
    if (records == 0) {
        return;
    }
    index_ = EmptyIndex(records);
    for (std::size_t r = 0; r < records; ++r) {
        // A key already held is an earlier record's: the first in file order wins.
        index_.lazy_emplace(Key(r), [r](const KeyIndex::constructor& make) {
            make(static_cast<std::uint32_t>(r));
        });
    }
}

UserListEntryView UserList::Entry(std::size_t record) const {
    const std::string_view text(text_);
    std::string_view fields[kFieldsPerRecord];
    std::size_t begin = starts_[record];
    for (std::string_view& field : fields) {
        const std::size_t end = text.find(kFieldEnd, begin);
        field = text.substr(begin, end - begin);
        begin = end + 1;
    }
    return {fields[0], fields[1], fields[2], fields[3]};
}

UserList::RecordKey UserList::Key(std::size_t record) const {
    const std::string_view text(text_);
    const std::size_t cart = text.find(kFieldEnd, starts_[record]) + 1;
    const std::size_t sum = text.find(kFieldEnd, cart) + 1;
    const std::size_t end = text.find(kFieldEnd, sum);
    return {text.substr(cart, sum - 1 - cart), text.substr(sum, end - sum)};
}

std::optional<std::string> UserList::FindDisplayName(std::string_view cartName,
                                                     std::string_view key) const {
    // No field holds a line end, so a key with one finds nothing, exactly.
    const auto found = index_.find(RecordKey{cartName, key});
    if (found == index_.end()) {
        return std::nullopt;
    }
    return std::string(Entry(*found).displayName);
}

void UserList::ArmUserListReload() {
    loaded_ = false;
    Clear();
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

bool NameRowFromUserList(const UserList& users, RomList& list, int position) {
    auto name = users.FindDisplayName(list.Text(position, Column::CartName),
                                      ChecksumKey(list.Text(position, Column::CheckSum)));
    if (!name) {
        return false;
    }
    list.SetName(position, std::move(*name));
    return true;
}

}  // namespace zider
