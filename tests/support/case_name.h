// Names for the cases of a parameterised suite, made from each case's own words, so
// that a failure reads EndsLikeRomNameTest.Decides/upper_case_GBC rather than a dump
// of the case's bytes. A suite's PrintTo(case) printing the same words keeps the
// dump out of the failure's "GetParam() =" as well.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zider::test {

// GoogleTest takes ASCII letters, digits and underscores only: every other run of
// bytes (blanks, punctuation, Japanese) becomes one underscore. Two cases of a
// suite whose words give the same name stop the suite before it runs, naming it.
inline std::string CaseName(std::string_view what) {
    std::string name;
    for (const char c : what) {
        const bool kept =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (kept) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name.empty() ? std::string("unnamed") : name;
}

// The name generator of a suite whose cases say what they are in `what`.
struct NamedByWhat {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return CaseName(info.param.what);
    }
};

}  // namespace zider::test
