#include "files/whole_file.h"

#include <algorithm>

#include "files/file_source.h"

namespace zider {

std::variant<std::string, Error> ReadWholeFile(const std::string& path, std::uint64_t limit) {
    FileSource file;
    if (auto error = file.Open(path)) {
        return std::move(*error);
    }
    if (file.Size() > limit) {
        return Error{Failure::TooLarge, path, {}};
    }
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    ReadStep step = file.Next({data, bytes.size()});
    if (auto* error = std::get_if<Error>(&step)) {
        return std::move(*error);
    }
    // A file that changes while it is read is read as it now ends, within the limit.
    std::size_t got = std::get<std::size_t>(step);
    for (std::size_t capacity = bytes.size(); got == capacity && capacity < limit;) {
        capacity = static_cast<std::size_t>(
            std::min<std::uint64_t>(limit, std::max<std::uint64_t>(capacity * 2, 64 * 1024)));
        bytes.resize(capacity);
        data = reinterpret_cast<std::uint8_t*>(bytes.data());
        step = file.Next({data + got, capacity - got});
        if (auto* error = std::get_if<Error>(&step)) {
            return std::move(*error);
        }
        const std::size_t more = std::get<std::size_t>(step);
        got += more;
        if (more == 0) {
            break;
        }
    }
    if (got == limit) {
        std::uint8_t probe = 0;
        const ReadStep past = file.Next({&probe, 1});
        if (!std::holds_alternative<std::size_t>(past) || std::get<std::size_t>(past) != 0) {
            return Error{Failure::TooLarge, path, {}};
        }
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace zider
