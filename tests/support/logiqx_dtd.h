// The rules of the Logiqx datafile DTD (datafile.dtd, "-//Logiqx//DTD ROM Management
// Datafile//EN") that a fixdat is held to, checked over a pugixml tree: no copy of the
// DTD ships with the system. The declarations checked, as the DTD gives them:
//
//   <!ELEMENT datafile (header?, game*)>
//   <!ELEMENT header (name, description, category?, version, date?, author, email?,
//                     homepage?, url?, comment?, clrmamepro?, romcenter?)>
//   <!ELEMENT name (#PCDATA)>  ... and so each of header's children
//   <!ELEMENT game (comment*, description, year?, manufacturer?, release*, biosset*,
//                   rom*, disk*, sample*, archive*)>
//   <!ATTLIST game name CDATA #REQUIRED sourcefile isbios (yes|no) cloneof romof
//                  sampleof board rebuildto>
//   <!ELEMENT rom EMPTY>
//   <!ATTLIST rom name CDATA #REQUIRED size CDATA #REQUIRED crc sha1 md5 merge
//                 status (baddump|nodump|good|verified) date>
//   <!ATTLIST datafile build debug (yes|no)>
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zider::test {

// One particle of a content model in sequence: the element's name, how often it may
// stand there.
struct Particle {
    std::string_view name;
    std::size_t least = 0;
    std::size_t most = 1;
};

inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

class LogiqxDtd {
  public:
    // The problems of the document, each with the element it was met in; none when
    // the document is valid by the rules above.
    static std::vector<std::string> Problems(const pugi::xml_document& document) {
        LogiqxDtd dtd;
        dtd.Document(document);
        return dtd.problems_;
    }

  private:
    void Document(const pugi::xml_document& document) {
        const pugi::xml_node root = document.document_element();
        if (std::string_view(root.name()) != "datafile") {
            Problem("the root element is <" + std::string(root.name()) + ">, not <datafile>");
            return;
        }
        for (const pugi::xml_node& node : document.children()) {
            if (node.type() == pugi::node_doctype &&
                !std::string_view(node.value()).starts_with("datafile ")) {
                Problem("the document type is not datafile's");
            }
        }
        Attributes(root, {"build", "debug"}, {});
        Enumerated(root, "debug", {"yes", "no"});
        Sequence(root, {{"header", 0, 1}, {"game", 0, kAnyCount}});
        for (const pugi::xml_node& header : root.children("header")) {
            Header(header);
        }
        for (const pugi::xml_node& game : root.children("game")) {
            Game(game);
        }
    }

    void Header(const pugi::xml_node& header) {
        Sequence(header, {{"name", 1, 1},
                          {"description", 1, 1},
                          {"category"},
                          {"version", 1, 1},
                          {"date"},
                          {"author", 1, 1},
                          {"email"},
                          {"homepage"},
                          {"url"},
                          {"comment"},
                          {"clrmamepro"},
                          {"romcenter"}});
        for (const pugi::xml_node& child : header.children()) {
            const std::string_view name = child.name();
            if (child.type() == pugi::node_element && name != "clrmamepro" && name != "romcenter") {
                TextOnly(child);
            }
        }
    }

    void Game(const pugi::xml_node& game) {
        Attributes(
            game,
            {"name", "sourcefile", "isbios", "cloneof", "romof", "sampleof", "board", "rebuildto"},
            {"name"});
        Enumerated(game, "isbios", {"yes", "no"});
        Sequence(game, {{"comment", 0, kAnyCount},
                        {"description", 1, 1},
                        {"year"},
                        {"manufacturer"},
                        {"release", 0, kAnyCount},
                        {"biosset", 0, kAnyCount},
                        {"rom", 0, kAnyCount},
                        {"disk", 0, kAnyCount},
                        {"sample", 0, kAnyCount},
                        {"archive", 0, kAnyCount}});
        for (const pugi::xml_node& text : game.children("description")) {
            TextOnly(text);
        }
        for (const pugi::xml_node& rom : game.children("rom")) {
            Attributes(rom, {"name", "size", "crc", "sha1", "md5", "merge", "status", "date"},
                       {"name", "size"});
            Enumerated(rom, "status", {"baddump", "nodump", "good", "verified"});
            if (rom.first_child()) {
                Problem("<rom> of " + Where(game) + " is not empty");
            }
        }
    }

    // Element content: the children, blanks apart, in the particles' order.
    void Sequence(const pugi::xml_node& parent, const std::vector<Particle>& particles) {
        std::size_t p = 0;
        std::size_t seen = 0;
        for (const pugi::xml_node& child : parent.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                if (std::string_view(child.value()).find_first_not_of(" \t\r\n") !=
                    std::string_view::npos) {
                    Problem("text inside " + Where(parent));
                }
                continue;
            }
            if (child.type() != pugi::node_element) {
                continue;
            }
            while (p < particles.size() &&
                   (particles[p].name != child.name() || seen == particles[p].most)) {
                if (seen < particles[p].least) {
                    Problem(Where(parent) + " lacks <" + std::string(particles[p].name) +
                            "> before <" + child.name() + ">");
                }
                ++p;
                seen = 0;
            }
            if (p == particles.size()) {
                Problem("<" + std::string(child.name()) + "> out of place in " + Where(parent));
                return;
            }
            ++seen;
        }
        for (; p < particles.size(); ++p, seen = 0) {
            if (seen < particles[p].least) {
                Problem(Where(parent) + " lacks <" + std::string(particles[p].name) + ">");
            }
        }
    }

    void TextOnly(const pugi::xml_node& element) {
        for (const pugi::xml_node& child : element.children()) {
            if (child.type() == pugi::node_element) {
                Problem("<" + std::string(element.name()) + "> holds an element");
            }
        }
    }

    void Attributes(const pugi::xml_node& element, const std::set<std::string_view>& declared,
                    const std::set<std::string_view>& required) {
        for (const pugi::xml_attribute& a : element.attributes()) {
            if (!declared.contains(a.name())) {
                Problem(Where(element) + " has the undeclared attribute " + a.name());
            }
        }
        for (const std::string_view name : required) {
            if (!element.attribute(std::string(name).c_str())) {
                Problem(Where(element) + " lacks the attribute " + std::string(name));
            }
        }
    }

    void Enumerated(const pugi::xml_node& element, const char* name,
                    const std::set<std::string_view>& values) {
        const pugi::xml_attribute a = element.attribute(name);
        if (a && !values.contains(a.value())) {
            Problem(Where(element) + ": " + name + "=\"" + a.value() + "\" is not declared");
        }
    }

    static std::string Where(const pugi::xml_node& element) {
        const pugi::xml_attribute name = element.attribute("name");
        return "<" + std::string(element.name()) +
               (name ? std::string(" name=\"") + name.value() + "\"" : std::string()) + ">";
    }

    void Problem(std::string text) { problems_.push_back(std::move(text)); }

    std::vector<std::string> problems_;
};

}  // namespace zider::test
