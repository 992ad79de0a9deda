// Which file and member names are taken for what: ROM images, the archives that
// hold them, and DAT files loose or packed. Every reader asks here, so a name means
// the same to the drop, the lister and the DAT loading.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_set.h"

namespace zider {

// True when the last three characters, ASCII-lower-cased, are ".gb" or "gbc".
bool EndsLikeRomName(std::string_view name);

// True when the name, lower-cased, ends in ".zip" or ".7z".
bool IsArchiveName(std::string_view name);

// True when the name, lower-cased, ends in ".gz".
bool IsGzipName(std::string_view name);

// The name of what a gzip file packs: its own name without ".gz" (a gzip file need
// keep no name of its own, and one it keeps need not match).
std::string_view GzipMemberName(std::string_view gzipName);

// True for the name of a DAT's own text, loose or as an archive member: ending in
// ".dat" or ".xml" (in any case).
bool IsDatName(std::string_view name);

// True for the names of DAT files as they are kept or shipped: a DAT name, or
// packed, an archive or gzip name.
bool IsDatFileName(std::string_view name);

// Names a loaded software list gives its roms (MAME's "*.bin", "*.u1", ...),
// ASCII-lower-cased: with one loaded, a file or member so named is a ROM too,
// whatever its ending.
using RomNameSet = absl::flat_hash_set<std::string>;

// Which file and member names are read as ROM images: those ending like one, and
// the names of a RomNameSet. The set may be known only later (the DATs load while a
// drop's first files are read): a name that does not end like a ROM waits for it,
// while one that does is taken at once, so ROM files never wait for the DATs.
// Copies share the set; safe to ask from any thread.
class RomNameRule {
  public:
    using SetPtr = std::shared_ptr<const RomNameSet>;

    // The ending alone.
    RomNameRule() = default;
    // The ending and the set's names; a null or empty set: the ending alone.
    explicit RomNameRule(SetPtr names);
    // The ending, and the names of the set the future gives once it is ready.
    explicit RomNameRule(std::shared_future<SetPtr> names);

    // True when the name (a file name, without folders) ends like a ROM name, or is
    // a name of the set, in any ASCII case. May wait for the set.
    bool Takes(std::string_view fileName) const;
    // True while the set is still to come: Takes may wait for a name not ending like
    // a ROM name.
    bool Pending() const;
    // Waits up to the time for the set; true once it is known.
    bool WaitFor(std::chrono::milliseconds time) const;
    // Whether any name beyond the ending is taken (waits for the set).
    bool AnyNames() const;

  private:
    const RomNameSet* Names() const;

    SetPtr names_;
    std::shared_future<SetPtr> later_;
};

}  // namespace zider
