// The readers of the two DAT formats: Logiqx XML and the clrmamepro text format.
// Each takes the file's bytes whole and gives the file or the reason it cannot: an
// Error without a path (the loader adds it), Failure::Syntax with the place in the
// reason, Failure::Format for bytes in neither format, Failure::TooLarge past
// kDatByteLimit.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"
#include "dat/dat_file.h"

namespace zider {

using DatRead = std::variant<DatFile, Error>;

// <datafile> (or MAME's <mame>) holding <game> or <machine> elements (their name and
// cloneof), each holding <rom name size crc md5 sha1 status> elements, also inside
// elements that group games. The encoding is the one the XML declares or its byte order mark shows.
// Entities are decoded; a document type's own entities are never expanded. The
// bytes are parsed in place. A file whose parsed tree would take more than
// parseMemoryLimit bytes is refused as Failure::TooLarge, the reason naming the
// bound, before the tree grows past it.
DatRead ReadLogiqx(std::string bytes, std::size_t parseMemoryLimit = kDatParseMemoryLimit);

// Whether pugixml takes its memory through the bounded functions the XML reader
// sets. They are set before main, so this holds from the program's start on.
bool XmlAllocationBounded();

// Blocks "word ( key value ... )": game, machine and resource blocks give the games
// (their name and cloneof keys), their rom blocks the entries; other blocks and keys
// are passed over. Values are words or text in double quotes on one line.
DatRead ReadClrMamePro(std::string_view bytes);

// Either format, told by its first characters: XML begins with "<"; an XML file is
// read within parseMemoryLimit as ReadLogiqx reads it.
DatRead ReadDat(std::string bytes, std::size_t parseMemoryLimit = kDatParseMemoryLimit);

}  // namespace zider
