// The hash of the tables keyed by a text: a path, a name.
#pragma once

#include <cstddef>
#include <string_view>

#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"

namespace zider {

// Abseil's own string hash, taken through its string_view, for keys held as
// std::string or std::string_view alike (transparent: a view looks up a string key
// without making one). Where absl::string_view is not std::string_view,
// absl::Hash<std::string_view> falls back to std::hash, several times slower on a
// path.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return absl::Hash<absl::string_view>{}(absl::string_view(text.data(), text.size()));
    }
};

}  // namespace zider
