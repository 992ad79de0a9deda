// Arbitrary bytes as "gb.dat": the reader must give well-formed records, and the
// index must answer exactly as a pass over the records in file order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"
#include "userlist/user_list.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void CheckField(const std::string& field) {
    Check(zider::utf8::IsValid(field));
    Check(field.find_first_of("\r\n") == std::string::npos);
}

std::optional<std::string> FirstInFileOrder(const zider::UserList& list, std::string_view cart,
                                            std::string_view key) {
    for (const zider::UserListEntryView e : list.Entries()) {
        if (e.cartName == cart && e.sumKey == key) {
            return std::string(e.displayName);
        }
    }
    return std::nullopt;
}

bool SameRecords(const zider::UserList& list, const std::vector<zider::UserListEntry>& parsed) {
    const auto records = list.Entries();
    return records.size() == parsed.size() &&
           std::equal(records.begin(), records.end(), parsed.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto parsed = zider::ParseUserList(bytes);
    for (const zider::UserListEntry& e : parsed) {
        CheckField(e.displayName);
        CheckField(e.cartName);
        CheckField(e.sumKey);
        CheckField(e.remark);
    }

    zider::UserList list;
    list.LoadFromBytes(bytes);
    Check(list.ListLoaded());
    Check(SameRecords(list, parsed));
    Check(list.InputCount() == static_cast<int>(parsed.size()));

    // A bounded number of look-ups keeps each input linear in its size.
    constexpr std::size_t kLookups = 16;
    for (std::size_t i = 0; i < parsed.size() && i < kLookups; ++i) {
        const zider::UserListEntry& e = parsed[i];
        Check(list.FindDisplayName(e.cartName, e.sumKey) ==
              FirstInFileOrder(list, e.cartName, e.sumKey));
        Check(list.FindDisplayName(e.cartName, e.sumKey + "\n") == std::nullopt);
    }
    // Raw slices of the input as the title and key, as a row's cells may hold anything.
    const std::string_view cart = bytes.substr(0, size / 2);
    const std::string_view key = bytes.substr(size / 2);
    Check(list.FindDisplayName(cart, key) == FirstInFileOrder(list, cart, key));

    list.ArmUserListReload();
    Check(!list.ListLoaded() && list.InputCount() == 0);
    return 0;
}
