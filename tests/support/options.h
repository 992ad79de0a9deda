// What the tests read out of usage texts and manual pages.
#pragma once

#include <regex>
#include <set>
#include <string>

namespace zider::test {

// The long options ("--name") a text names; dash is how the text writes a hyphen
// (a manual page's roff writes "\\-").
inline std::set<std::string> LongOptionsIn(const std::string& text, const std::string& dash) {
    std::set<std::string> found;
    // A hyphen inside a name ("--one-per-game") is written as the text writes one.
    const std::regex option(dash + dash + "[a-z](?:[a-z0-9]|" + dash + ")*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        found.insert(std::regex_replace(it->str(), std::regex(dash), "-"));
    }
    return found;
}

}  // namespace zider::test
