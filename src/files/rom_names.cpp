#include "files/rom_names.h"

#include <array>
#include <cstddef>

#include "absl/strings/string_view.h"
#include "core/ascii.h"

namespace zider {

namespace {

constexpr std::string_view kGzipEnding = ".gz";

}  // namespace

bool EndsLikeRomName(std::string_view name) {
    // Both endings are ASCII, and in UTF-8 an ASCII byte is always a character of
    // its own, so the last three bytes stand for the last three characters. A name
    // of fewer than three characters, padded with blanks, can never match either.
    return ascii::EndsWithIgnoringCase(name, ".gb") || ascii::EndsWithIgnoringCase(name, "gbc");
}

RomNameRule::RomNameRule(SetPtr names) {
    if (names != nullptr && !names->empty()) {
        names_ = std::move(names);
    }
}

RomNameRule::RomNameRule(std::shared_future<SetPtr> names) : later_(std::move(names)) {}

const RomNameSet* RomNameRule::Names() const {
    if (names_ != nullptr) {
        return names_.get();
    }
    if (!later_.valid()) {
        return nullptr;
    }
    const SetPtr& later = later_.get();
    return later != nullptr && !later->empty() ? later.get() : nullptr;
}

bool RomNameRule::Takes(std::string_view fileName) const {
    if (EndsLikeRomName(fileName)) {
        return true;
    }
    const RomNameSet* names = Names();
    if (names == nullptr) {
        return false;
    }
    // Asked for every member and file that does not end like a ROM: lower-cased on
    // the stack, as rom names are short.
    std::array<char, 256> buffer;
    std::string longer;
    char* lower = buffer.data();
    if (fileName.size() > buffer.size()) {
        longer.resize(fileName.size());
        lower = longer.data();
    }
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        lower[i] = ascii::Lower(fileName[i]);
    }
    return names->contains(absl::string_view(lower, fileName.size()));
}

bool RomNameRule::Pending() const {
    return names_ == nullptr && later_.valid() &&
           later_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool RomNameRule::WaitFor(std::chrono::milliseconds time) const {
    return !Pending() || later_.wait_for(time) == std::future_status::ready;
}

bool RomNameRule::AnyNames() const {
    return Names() != nullptr;
}

bool IsArchiveName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, ".zip") || ascii::EndsWithIgnoringCase(name, ".7z");
}

bool IsGzipName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, kGzipEnding);
}

std::string_view GzipMemberName(std::string_view gzipName) {
    return IsGzipName(gzipName) ? gzipName.substr(0, gzipName.size() - kGzipEnding.size())
                                : gzipName;
}

bool IsDatName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, ".dat") || ascii::EndsWithIgnoringCase(name, ".xml");
}

bool IsDatFileName(std::string_view name) {
    return IsDatName(name) || IsArchiveName(name) || IsGzipName(name);
}

}  // namespace zider
