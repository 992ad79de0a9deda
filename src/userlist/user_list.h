// The user's list of known games, "gb.dat" in the program folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"

namespace zider {

struct UserListEntry {
    std::string DisplayName;
    std::string CartName;
    std::string SumKey;
    std::string Remark;

    bool operator==(const UserListEntry&) const = default;
};

// Reads the fields of a "gb.dat" file's bytes, four to a record. The bytes are
// Windows-31J, or UTF-8 when they start with a byte order mark or are valid UTF-8
// holding non-ASCII text. A last record cut short keeps the fields it has.
// Line ends are CR LF, LF or CR. A quoted field ends on its own line ("" inside
// is one quote); a quote left open at the line end is an ordinary character.
// Blanks and line ends at the end of the file make no record.
std::vector<UserListEntry> ParseUserList(std::string_view bytes);

class UserList {
public:
    bool ListLoaded() const { return loaded_; }
    int InputCount() const { return static_cast<int>(entries_.size()); }
    const std::vector<UserListEntry>& Entries() const { return entries_; }

    // Reads folder + separator + "gb.dat" unless loaded. A missing file is an empty
    // list; a file that exists but cannot be read is an empty list and the returned
    // error.
    std::optional<Error> LoadUserList(const std::string& programFolder);

    // Fills the store from bytes, as a load of a file holding them would.
    void LoadFromBytes(std::string_view bytes);

    // The DisplayName of the first entry in file order with this title and key.
    std::optional<std::string> FindDisplayName(std::string_view cartName,
                                               std::string_view key) const;

    // The next load reads the file again.
    void ArmUserListReload();

private:
    void Index();

    bool loaded_ = false;
    std::vector<UserListEntry> entries_;
    // CartName + '\n' + SumKey -> index of the first entry with them.
    std::unordered_map<std::string, std::size_t> first_;
};

// Menu captions of the reload command, before and after its first use.
inline constexpr std::string_view kLoadCaption = "自作リストを読み込む(&L)";
inline constexpr std::string_view kReloadCaption = "自作リスト再読み込み";

// The Windows editor command line: "notepad " + folder + "\gb.dat", with no doubled
// backslash when the folder is a drive's root. Unquoted, as the editor expects.
std::string EditorCommandLine(std::string_view programFolder);

// The path of "gb.dat" in the program folder.
std::string UserListPath(std::string_view programFolder);

}  // namespace zider
