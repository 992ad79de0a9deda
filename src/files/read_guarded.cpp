/*
 * Runs a path's reader so that a throw comes back as one item holding the error, and gives an
 * error made without a path its item's row path.
 */
#include "files/read_guarded.h"

#include <variant>

#include "core/paths.h"

namespace zider {

ReadItem FailedItem(const std::string& path, Error error) {
    error.path = path;
    return {std::string(FileNameOf(path)), path, std::move(error)};
}

void NameError(ReadItem& item) {
    // A record, or an error that already has its path, is left as it is.
    if (auto* error = std::get_if<Error>(&item.result); error != nullptr && error->path.empty()) {
        try {
            error->path = item.rowPath;
        } catch (const std::bad_alloc&) {
            // Told without its path, rather than not at all.
        }
    }
}

std::vector<ReadItem> ReadGuarded(const PathReader& reader, const std::string& path,
                                  const ReadOptions& options, const MemberBegun& memberBegun) {
    std::vector<ReadItem> items;
    if (auto error = Guarded([&] { items = reader(path, options, memberBegun); })) {
        items.clear();
        items.push_back(FailedItem(path, std::move(*error)));
    }
    return items;
}

}  // namespace zider
