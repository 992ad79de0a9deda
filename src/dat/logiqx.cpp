// Logiqx XML and MAME's software lists through pugixml.
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_set.h"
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

constexpr std::string_view kSoftwareList = "softwarelist";
constexpr std::string_view kSoftware = "software";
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

// pugixml keeps one pair of allocation functions for the whole process, read by
// every document on every thread, so they are set while the static objects are
// made before main, when no thread of the program runs yet; set by the first
// parse, they were written on that parse's thread while others could be using
// pugixml. A static object of this file rather than a call in each entry: every
// program that parses links this file, and none can forget it. (An initialisation
// put off past main would still come before this file's first function is called,
// but GCC and Clang on ELF run it before main.) The functions are the malloc and
// free pugixml uses by default, so a block taken before they are set is freed alike.
[[maybe_unused]] const bool kBoundedAllocationInstalled = [] {
    pugi::set_memory_management_functions(BoundedAllocate, Deallocate);
    return true;
}();

// Sets the budget of the parses on this thread for its lifetime.
class ParseBudget {
  public:
    explicit ParseBudget(std::size_t bytes) : left_(bytes) { parseBudget = &left_; }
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

bool IsElement(const pugi::xml_node& node, std::string_view name) {
    return node.type() == pugi::node_element && node.name() == name;
}

// The rom's fields, each attribute handed to take(attribute, name) first; false as
// soon as take is.
template <typename Take>
bool ReadRomFields(const pugi::xml_node& rom, DatRomFields& fields, Take&& take) {
    for (pugi::xml_attribute a = rom.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (!take(a, name)) {
            return false;
        }
        // A value's length is taken only for the attributes read: md5 and the rest
        // cost nothing.
        const std::string_view key = name;
        if (key == "name") {
            fields.name = a.value();
        } else if (key == "size") {
            fields.size = a.value();
        } else if (key == "crc") {
            fields.crc = a.value();
        } else if (key == "md5") {
            fields.md5 = a.value();
        } else if (key == "sha1") {
            fields.sha1 = a.value();
        } else if (key == "status") {
            fields.status = a.value();
        }
    }
    return true;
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

// Calls visit(node) for top and every node inside it, in document order, until a
// call returns false; false then. No recursion: a deep nesting of elements costs
// no stack.
template <typename Visit>
bool ForEachNode(const pugi::xml_node& top, Visit&& visit) {
    for (pugi::xml_node node = top; node;) {
        if (!visit(node)) {
            return false;
        }
        const pugi::xml_node child = node.first_child();
        node = child ? child : NextOutside(node, top);
    }
    return true;
}

// Calls game(node) for each game, and outside(node) for every other node below
// root, in document order, until a call returns false; false then. Games stand
// directly in the root or inside elements that group them; a game's own nodes are
// left to game() and never searched for games, nor is the header.
template <typename Game, typename Outside>
bool ForEachGame(const pugi::xml_node& root, Game&& game, Outside&& outside) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (IsGame(node)) {
            if (!game(node)) {
                return false;
            }
        } else if (node.type() == pugi::node_element && node.name() != kHeader &&
                   node.first_child()) {
            if (!outside(node)) {
                return false;
            }
            node = node.first_child();
            continue;
        } else if (!ForEachNode(node, outside)) {
            return false;
        }
        node = NextOutside(node, root);
    }
    return true;
}

// The visit of the nodes outside games for a walk that wants the games alone.
bool PassOver(const pugi::xml_node&) {
    return true;
}

// What the DatFile will hold, counted over the tree before it is built, so that it
// is built in place: a rom name that continues its game's name costs only the rest.
void ReserveFor(const pugi::xml_node& root, DatFile& dat) {
    std::size_t roms = 0;
    std::size_t bytes = 0;
    ForEachGame(
        root,
        [&](const pugi::xml_node& game) {
            const std::string_view gameName = game.attribute("name").value();
            bytes += gameName.size();
            bool first = true;
            for (pugi::xml_node child = game.first_child(); child; child = child.next_sibling()) {
                if (IsRom(child)) {
                    ++roms;
                    const std::string_view romName = child.attribute("name").value();
                    bytes += first && romName.starts_with(gameName)
                                 ? romName.size() - gameName.size()
                                 : romName.size();
                    first = false;
                }
            }
            return true;
        },
        PassOver);
    dat.Reserve(roms, bytes);
}

// An element's text whole: its own value, where parse_embed_pcdata keeps the first
// run, and every PCDATA and CDATA child after it, in order. A CDATA section or a
// comment splits the text into runs, and child_value() would give the first alone.
// Elements inside are not text.
std::string WholeText(const pugi::xml_node& element) {
    std::string text = element.value();
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// A software's roms: every <rom> of its <part>s' <dataarea>s, in document order. A
// <rom> without a name tells the loader what to do with the bytes (loadflag "fill",
// "continue", "ignore"): it is no dump of its own.
template <typename Rom>
void ForEachSoftwareRom(const pugi::xml_node& software, Rom&& rom) {
    for (const pugi::xml_node& part : software.children()) {
        if (!IsElement(part, "part")) {
            continue;
        }
        for (const pugi::xml_node& area : part.children()) {
            if (!IsElement(area, "dataarea")) {
                continue;
            }
            for (const pugi::xml_node& child : area.children()) {
                if (IsRom(child) && child.attribute("name")) {
                    rom(child);
                }
            }
        }
    }
}

// <softwarelist description> holding <software>, each named by its <description>,
// or by its short name (its name attribute) when that is missing or empty.
void ReadSoftwareList(const pugi::xml_node& root, DatFile& dat) {
    dat.SetTitle(root.attribute("description").value());
    dat.SetListName(root.attribute("name").value());
    std::size_t roms = 0;
    std::size_t bytes = 0;
    std::string name;
    const auto softwareName = [&name](const pugi::xml_node& software) -> const std::string& {
        name = WholeText(software.child("description"));
        if (name.empty()) {
            name = software.attribute("name").value();
        }
        return name;
    };
    for (const pugi::xml_node& software : root.children()) {
        if (IsElement(software, kSoftware)) {
            bytes +=
                softwareName(software).size() + std::strlen(software.attribute("name").value());
            ForEachSoftwareRom(software, [&](const pugi::xml_node& rom) {
                ++roms;
                bytes += std::strlen(rom.attribute("name").value());
            });
        }
    }
    dat.Reserve(roms, bytes);
    for (const pugi::xml_node& software : root.children()) {
        if (IsElement(software, kSoftware)) {
            dat.BeginGame(softwareName(software), software.attribute("name").value());
            ForEachSoftwareRom(software, [&dat](const pugi::xml_node& rom) {
                // The whole list was checked for attributes given twice before.
                DatRomFields fields;
                ReadRomFields(rom, fields,
                              [](const pugi::xml_attribute&, const char*) { return true; });
                fields.hexSizes = true;
                dat.AddRom(fields);
            });
        }
    }
}

// The offset of a name in the bytes the tree was built over, when it lies there.
std::ptrdiff_t OffsetIn(const std::string& bytes, const char* name) {
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto at = reinterpret_cast<std::uintptr_t>(name);
    return at >= begin && at < begin + bytes.size() ? static_cast<std::ptrdiff_t>(at - begin) : -1;
}

// The names of one element's attributes, taken in document order, each checked
// against those before it. Most elements have a handful: their names are compared
// pairwise as the parser left them, ended by a zero, so no name's length is taken.
// Past kFew a hash set bounds the work.
class AttributeNames {
  public:
    void Clear() {
        count_ = 0;
        many_.clear();
    }
    // False when an earlier attribute has the name.
    bool Add(const char* name) {
        if (count_ < kFew) {
            for (std::size_t j = 0; j < count_; ++j) {
                if (few_[j][0] == name[0] && std::strcmp(few_[j], name) == 0) {
                    return false;
                }
            }
            few_[count_++] = name;
            return true;
        }
        if (count_++ == kFew) {
            many_.insert(few_.begin(), few_.end());
        }
        return many_.insert(name).second;
    }

  private:
    static constexpr std::size_t kFew = 16;
    std::array<const char*, kFew> few_{};
    std::size_t count_ = 0;
    absl::flat_hash_set<std::string_view> many_;
};

// The first attribute, in document order, whose name an earlier attribute of its
// element already has. XML allows no such element, and pugixml keeps both, so the
// reader would otherwise choose one without a word. The reader checks each node as
// it passes it, while its attributes are at hand, rather than in a walk of its own
// over the tree. Only elements hold attributes in a tree parsed without
// declarations and processing instructions.
class DuplicateCheck {
  public:
    // For a reader going through node's attributes itself: Start, then Take each in
    // document order; false, the duplicate found, at one given twice.
    void Start(const pugi::xml_node& node) {
        names_.Clear();
        element_ = node;
    }
    bool Take(const pugi::xml_attribute& attribute, const char* name) {
        if (names_.Add(name)) {
            return true;
        }
        duplicate_ = attribute;
        return false;
    }

    // False, the duplicate found, when an attribute of node is given twice.
    bool Passes(const pugi::xml_node& node) {
        Start(node);
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            if (!Take(a, a.name())) {
                return false;
            }
        }
        return true;
    }
    // The same for top and every node inside it.
    bool PassesAll(const pugi::xml_node& top) {
        return ForEachNode(top, [this](const pugi::xml_node& node) { return Passes(node); });
    }
    // The same for every node inside node.
    bool PassesInside(const pugi::xml_node& node) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (!PassesAll(child)) {
                return false;
            }
        }
        return true;
    }

    const pugi::xml_node& Element() const { return element_; }
    const pugi::xml_attribute& Duplicate() const { return duplicate_; }

  private:
    AttributeNames names_;
    pugi::xml_node element_;
    pugi::xml_attribute duplicate_;
};

// False at the first attribute given twice in the game.
bool ReadGame(const pugi::xml_node& game, DatFile& dat, DuplicateCheck& check) {
    // The game's name taken on the check's way through its attributes: as only one
    // can have it, it is the one pugixml's own look-up would find.
    const char* name = "";
    const char* cloneOf = "";
    check.Start(game);
    for (pugi::xml_attribute a = game.first_attribute(); a; a = a.next_attribute()) {
        const char* key = a.name();
        if (!check.Take(a, key)) {
            return false;
        }
        if (std::strcmp(key, "name") == 0) {
            name = a.value();
        } else if (std::strcmp(key, "cloneof") == 0) {
            cloneOf = a.value();
        }
    }
    dat.BeginGame(name);
    dat.SetCloneOf(cloneOf);
    const auto take = [&check](const pugi::xml_attribute& a, const char* name) {
        return check.Take(a, name);
    };
    for (pugi::xml_node child = game.first_child(); child; child = child.next_sibling()) {
        if (!IsRom(child)) {
            if (!check.PassesAll(child)) {
                return false;
            }
            continue;
        }
        DatRomFields fields;
        check.Start(child);
        if (!ReadRomFields(child, fields, take) || !check.PassesInside(child)) {
            return false;
        }
        dat.AddRom(fields);
    }
    return true;
}

// Reads the games into dat; false at the first attribute given twice anywhere.
bool ReadGames(const pugi::xml_node& root, DatFile& dat, DuplicateCheck& check) {
    return check.Passes(root) &&
           ForEachGame(
               root, [&](const pugi::xml_node& game) { return ReadGame(game, dat, check); },
               [&check](const pugi::xml_node& node) { return check.Passes(node); });
}

// A place in the file as a person finds it: the line and column of the byte at
// offset when the tree was built over the file's own bytes (UTF-8), and the offset.
std::string Place(const std::string& bytes, std::ptrdiff_t at, bool ownBytes,
                  std::string_view what) {
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(at, 0));
    std::string place;
    if (ownBytes && offset <= bytes.size()) {
        const std::string_view before(bytes.data(), offset);
        const std::size_t lineStart = before.rfind('\n');
        const std::size_t line =
            static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
        const std::size_t column =
            offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        place = "line " + std::to_string(line) + ", column " + std::to_string(column) + " ";
    }
    return place + "(offset " + std::to_string(offset) + "): " + std::string(what);
}

}  // namespace

bool XmlAllocationBounded() {
    return pugi::get_memory_allocation_function() == BoundedAllocate &&
           pugi::get_memory_deallocation_function() == Deallocate;
}

DatRead ReadLogiqx(std::string bytes, std::size_t parseMemoryLimit) {
    if (bytes.size() > kDatByteLimit) {
        return Error{Failure::TooLarge, {}, DatTooLargeText()};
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
        return Error{Failure::Syntax,
                     {},
                     Place(bytes, result.offset, result.encoding == pugi::encoding_utf8,
                           result.description())};
    }
    const pugi::xml_node root = document.document_element();
    DuplicateCheck check;
    const auto duplicateError = [&bytes, &check] {
        // A tree converted from another encoding holds no offsets into the file's
        // bytes; the offset into the converted text is the one left to give.
        const pugi::xml_attribute& duplicate = check.Duplicate();
        const std::ptrdiff_t own = OffsetIn(bytes, duplicate.name());
        const std::string what =
            std::string("the attribute \"") + duplicate.name() + "\" is given twice";
        return Error{Failure::Syntax,
                     {},
                     Place(bytes, own < 0 ? check.Element().offset_debug() : own, own >= 0, what)};
    };
    if (!IsDatRoot(root.name())) {
        if (!check.PassesAll(root)) {
            return duplicateError();
        }
        if (root.name() != kSoftwareList) {
            return Error{Failure::Format, {}, {}};
        }
        DatFile list(DatFormat::SoftwareList);
        ReadSoftwareList(root, list);
        list.Finish();
        return list;
    }
    dat.SetTitle(WholeText(root.child(kHeader.data()).child("name")));
    ReserveFor(root, dat);
    if (!ReadGames(root, dat, check)) {
        return duplicateError();
    }
    dat.Finish();
    return dat;
}

}  // namespace zider
