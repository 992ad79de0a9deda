// The user's list of known games, "gb.dat" in the program folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "core/error.h"

namespace zider {

struct UserListEntry {
    std::string displayName;
    std::string cartName;
    std::string sumKey;
    std::string remark;

    bool operator==(const UserListEntry&) const = default;
};

// One record of a UserList as views into the list's text; valid until the list
// is loaded or armed for a reload.
struct UserListEntryView {
    std::string_view displayName;
    std::string_view cartName;
    std::string_view sumKey;
    std::string_view remark;

    bool operator==(const UserListEntryView&) const = default;
    friend bool operator==(const UserListEntryView& view, const UserListEntry& entry) {
        return view.displayName == entry.displayName && view.cartName == entry.cartName &&
               view.sumKey == entry.sumKey && view.remark == entry.remark;
    }
};

// The largest "gb.dat" a load reads; a larger one is refused whole.
inline constexpr std::uint64_t kUserListByteLimit = std::uint64_t{256} << 20;

// Reads the fields of a "gb.dat" file's bytes, four to a record. The bytes are
// UTF-8 when they start with a byte order mark, or when they are valid UTF-8 and
// hold a three- or four-byte sequence; otherwise Windows-31J. Valid UTF-8 of two-byte
// sequences alone is no proof: half-width katakana pairs such as C4 B3 form it.
// A last record cut short keeps the fields it has.
// Line ends are CR LF, LF or CR. A quoted field ends on its own line ("" inside
// is one quote); a quote left open at the line end is an ordinary character.
// Only spaces are blanks around a field; a tab is text.
// Blanks and line ends at the end of the file make no record.
std::vector<UserListEntry> ParseUserList(std::string_view bytes);

class UserList {
  public:
    class Records;

    UserList();
    // A move hands the index over as it is: its hash and equality reach the list
    // through self_, which the move points at the new owner.
    UserList(UserList&& other);
    UserList& operator=(UserList&& other);

    bool ListLoaded() const { return loaded_; }
    int InputCount() const { return static_cast<int>(starts_.size()); }
    // The records in file order, as views into the list.
    Records Entries() const;

    // Reads folder + separator + "gb.dat" unless loaded. A missing file is an empty
    // list; a file that exists but cannot be read, or is larger than
    // kUserListByteLimit, is an empty list and the returned error.
    std::optional<Error> LoadUserList(const std::string& programFolder);

    // Fills the store from bytes, as a load of a file holding them would.
    void LoadFromBytes(std::string_view bytes);

    // The display name of the first entry in file order with this title and key.
    std::optional<std::string> FindDisplayName(std::string_view cartName,
                                               std::string_view key) const;

    // The next load reads the file again.
    void ArmUserListReload();

  private:
    // What a record is found by: its CartName and SumKey.
    struct RecordKey {
        std::string_view cartName;
        std::string_view sumKey;

        bool operator==(const RecordKey&) const = default;
    };
    // The index holds record numbers and is asked with a RecordKey of views, so no
    // key is copied out of text_: a record hashes and compares as its key.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const RecordKey& key) const;
        std::size_t operator()(std::uint32_t record) const;
        const UserList* const* list;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
        bool operator()(std::uint32_t record, const RecordKey& key) const;
        bool operator()(const RecordKey& key, std::uint32_t record) const {
            return (*this)(record, key);
        }
        const UserList* const* list;
    };
    using KeyIndex = absl::flat_hash_set<std::uint32_t, KeyHash, KeyEqual>;

    KeyIndex EmptyIndex(std::size_t records) const;
    void Clear();
    void Parse(std::string_view bytes);
    void Index();
    UserListEntryView Entry(std::size_t record) const;
    RecordKey Key(std::size_t record) const;

    bool loaded_ = false;
    // Every field's text followed by '\n', record after record in file order. No
    // field holds a line end, so '\n' bounds fields unambiguously.
    std::string text_;
    // Where each record begins in text_; a record ends where the next begins.
    std::vector<std::size_t> starts_;
    // Where the index finds this list; apart from it, so that a move can re-point it.
    std::unique_ptr<const UserList*> self_;
    // Of each key, the first record in file order with it.
    KeyIndex index_;
};

class UserList::Records {
  public:
    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = UserListEntryView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = UserListEntryView;

        iterator() = default;
        UserListEntryView operator*() const { return list_->Entry(record_); }
        iterator& operator++() {
            ++record_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++record_;
            return before;
        }
        bool operator==(const iterator&) const = default;

      private:
        friend class Records;
        iterator(const UserList* list, std::size_t record) : list_(list), record_(record) {}

        const UserList* list_ = nullptr;
        std::size_t record_ = 0;
    };

    std::size_t size() const { return list_->starts_.size(); }
    bool empty() const { return size() == 0; }
    UserListEntryView operator[](std::size_t record) const { return list_->Entry(record); }
    iterator begin() const { return {list_, 0}; }
    iterator end() const { return {list_, size()}; }

  private:
    friend class UserList;
    explicit Records(const UserList* list) : list_(list) {}

    const UserList* list_;
};

inline UserList::Records UserList::Entries() const {
    return Records(this);
}

// Menu captions of the reload command, before and after its first use.
inline constexpr std::string_view kLoadCaption = "自作リストを読み込む(&L)";
inline constexpr std::string_view kReloadCaption = "自作リスト再読み込み";

// The Windows editor command line: "notepad " + folder + "\gb.dat", with no doubled
// backslash when the folder is a drive's root. Unquoted, as the editor expects.
std::string EditorCommandLine(std::string_view programFolder);

class RomList;

// Gives the row at position the display name of the first entry with its title and
// checksum key, as a drop names the rows it inserted. True when it was renamed.
bool NameRowFromUserList(const UserList& users, RomList& list, int position);

// The path of "gb.dat" in the program folder.
std::string UserListPath(std::string_view programFolder);

}  // namespace zider
