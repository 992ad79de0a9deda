// Logiqx XML through pugixml.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dat/dat_reader.h"

namespace zider {

namespace {

constexpr std::string_view kGame = "game";
constexpr std::string_view kMachine = "machine";
constexpr std::string_view kRom = "rom";
constexpr std::string_view kHeader = "header";

// Escapes decoded, CDATA kept, an element's plain text kept in the element itself
// (no node of its own for each <description>). Line ends and blanks inside values
// are left alone, so the bytes before an error still count its lines; the names
// are cleaned of control characters when they are stored.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_embed_pcdata;

// The bytes the parse on this thread may still take; null when no parse is bounded.
// pugixml asks for every page of its tree through these functions, so a tree past
// the bound ends the parse with status_out_of_memory before it grows further.
thread_local std::size_t* parseBudget = nullptr;

void* BoundedAllocate(std::size_t size) {
    if (parseBudget != nullptr) {
        if (size > *parseBudget) {
            return nullptr;
        }
        *parseBudget -= size;
    }
    return std::malloc(size);
}

void Deallocate(void* block) {
    std::free(block);
}

// The same malloc and free pugixml uses by default, so blocks taken before the
// functions are set are freed alike.
void InstallBoundedAllocation() {
    static const bool installed = [] {
        pugi::set_memory_management_functions(BoundedAllocate, Deallocate);
        return true;
    }();
    (void)installed;
}

// Sets the budget of the parses on this thread for its lifetime.
class ParseBudget {
  public:
    explicit ParseBudget(std::size_t bytes) : left_(bytes) {
        InstallBoundedAllocation();
        parseBudget = &left_;
    }
    ~ParseBudget() { parseBudget = nullptr; }
    ParseBudget(const ParseBudget&) = delete;
    ParseBudget& operator=(const ParseBudget&) = delete;

  private:
    std::size_t left_;
};

std::string MemoryBoundText(std::size_t limit) {
    return "reading it needs more than " + std::to_string(limit >> 20) + " MiB of memory";
}

bool IsDatRoot(std::string_view name) {
    return name == "datafile" || name == "mame";
}

DatRomFields RomFields(const pugi::xml_node& rom) {
    DatRomFields fields;
    for (const pugi::xml_attribute& a : rom.attributes()) {
        // A value's length is taken only for the attributes read: md5 and the rest
        // cost nothing.
        const std::string_view key = a.name();
        if (key == "name") {
            fields.name = a.value();
        } else if (key == "size") {
            fields.size = a.value();
        } else if (key == "crc") {
            fields.crc = a.value();
        } else if (key == "sha1") {
            fields.sha1 = a.value();
        } else if (key == "status") {
            fields.status = a.value();
        }
    }
    return fields;
}

bool IsRom(const pugi::xml_node& node) {
    return node.type() == pugi::node_element && node.name() == kRom;
}

bool IsGame(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    return node.type() == pugi::node_element && (name == kGame || name == kMachine);
}

// The next node after node in document order that is not inside it, below root;
// null after the last.
pugi::xml_node NextOutside(pugi::xml_node node, const pugi::xml_node& root) {
    while (node && node != root) {
        if (pugi::xml_node next = node.next_sibling()) {
            return next;
        }
        node = node.parent();
    }
    return {};
}

// Calls game(node) for each game in document order. Games stand directly in the
// root or inside elements that group them; a game's own elements are never
// searched for games, nor is the header. No recursion: a deep nesting of elements
// costs no stack.
template <typename Game>
void ForEachGame(const pugi::xml_node& root, Game&& game) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (IsGame(node)) {
            game(node);
        } else if (node.type() == pugi::node_element && node.name() != kHeader &&
                   node.first_child()) {
            node = node.first_child();
            continue;
        }
        node = NextOutside(node, root);
    }
}

// What the DatFile will hold, counted over the tree before it is built, so that it
// is built in place: a rom name that continues its game's name costs only the rest.
void ReserveFor(const pugi::xml_node& root, DatFile& dat) {
    std::size_t roms = 0;
    std::size_t bytes = 0;
    ForEachGame(root, [&](const pugi::xml_node& game) {
        const std::string_view gameName = game.attribute("name").value();
        bytes += gameName.size();
        bool first = true;
        for (const pugi::xml_node& child : game.children()) {
            if (IsRom(child)) {
                ++roms;
                const std::string_view romName = child.attribute("name").value();
                bytes += first && romName.starts_with(gameName) ? romName.size() - gameName.size()
                                                                : romName.size();
                first = false;
            }
        }
    });
    dat.Reserve(roms, bytes);
}

void ReadGame(const pugi::xml_node& game, DatFile& dat) {
    dat.BeginGame(game.attribute("name").value());
    for (const pugi::xml_node& child : game.children()) {
        if (IsRom(child)) {
            dat.AddRom(RomFields(child));
        }
    }
}

// Where the parser stopped, as a person finds it: the line and column of that byte,
// when the tree was built over the file's own bytes.
std::string Place(const std::string& bytes, const pugi::xml_parse_result& result) {
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    std::string place;
    if (result.encoding == pugi::encoding_utf8 && offset <= bytes.size()) {
        const std::string_view before(bytes.data(), offset);
        const std::size_t lineStart = before.rfind('\n');
        const std::size_t line =
            static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
        const std::size_t column =
            offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        place = "line " + std::to_string(line) + ", column " + std::to_string(column) + " ";
    }
    return place + "(offset " + std::to_string(offset) + "): " + result.description();
}

}  // namespace

DatRead ReadLogiqx(std::string bytes, std::size_t parseMemoryLimit) {
    if (bytes.size() > kDatByteLimit) {
        return Error{Failure::TooLarge, {}, {}};
    }
    DatFile dat(DatFormat::Logiqx);
    pugi::xml_document document;
    pugi::xml_parse_result result;
    {
        const ParseBudget budget(parseMemoryLimit);
        result = document.load_buffer_inplace(bytes.data(), bytes.size(), kParseOptions,
                                              pugi::encoding_auto);
    }
    if (result.status == pugi::status_out_of_memory) {
        return Error{Failure::TooLarge, {}, MemoryBoundText(parseMemoryLimit)};
    }
    if (!result) {
        return Error{Failure::Syntax, {}, Place(bytes, result)};
    }
    const pugi::xml_node root = document.document_element();
    if (!IsDatRoot(root.name())) {
        return Error{Failure::Format, {}, {}};
    }
    dat.SetTitle(root.child(kHeader.data()).child_value("name"));
    ReserveFor(root, dat);
    ForEachGame(root, [&dat](const pugi::xml_node& game) { ReadGame(game, dat); });
    dat.Finish();
    return dat;
}

}  // namespace zider
