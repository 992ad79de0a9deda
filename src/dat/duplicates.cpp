/*
 * Finds repeated contents in one pass over the rows, with a hash map from size and SHA-1 to a
 * content's first row and its group.
 */
#include "dat/duplicates.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "absl/container/flat_hash_map.h"

namespace zider {

std::vector<DuplicateGroup> DuplicateGroups(std::span<const DatQuery> rows) {
    // Marks a content met only once so far; no index into groups reaches this value.
    constexpr std::size_t kAlone = std::numeric_limits<std::size_t>::max();
    struct Seen {
        std::size_t first = 0;
        std::size_t group = kAlone;
    };
    absl::flat_hash_map<std::pair<std::uint64_t, Sha1Digest>, Seen> contents;
    contents.reserve(rows.size());
    std::vector<DuplicateGroup> groups;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].sha1) {
            continue;
        }
        const auto [it, fresh] = contents.try_emplace({rows[r].size, *rows[r].sha1}, Seen{r});
        if (fresh) {
            continue;
        }
        Seen& seen = it->second;
        // A content's second row opens its group, the remembered first row put in ahead: contents
        // A B B A make {1, 2} before {0, 3}.
        if (seen.group == kAlone) {
            seen.group = groups.size();
            groups.push_back({seen.first});
        }
        groups[seen.group].push_back(r);
    }
    // Made as each content's second row came; wanted by the first.
    std::ranges::sort(groups, {}, [](const DuplicateGroup& g) { return g.front(); });
    return groups;
}

}  // namespace zider
