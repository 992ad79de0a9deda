// Which file and member names are taken for what: ROM images, the archives that
// hold them, and DAT files loose or packed. Every reader asks here, so a name means
// the same to the drop, the lister and the DAT loading.
#pragma once

#include <string_view>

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

}  // namespace zider
