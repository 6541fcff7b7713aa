// The lists' search by a typed prefix and its timing. Built for Linux and for Windows.
#include "uimodel/prefixsearch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace jr::uimodel;

namespace {

// Keys at the given times (Backspace as "\b"), and the prefix after each.
struct SearchRow {
    const char* name;
    std::vector<std::pair<int64_t, std::u16string>> keys;
    std::vector<std::u16string> prefixes;
};

void PrintTo(const SearchRow& row, std::ostream* os) {
    *os << row.name;
}

class Prefix : public ::testing::TestWithParam<SearchRow> {};

TEST_P(Prefix, ExtendsWithinHalfASecondOfThePreviousKey) {
    PrefixSearch search;
    const SearchRow& r = GetParam();
    ASSERT_EQ(r.keys.size(), r.prefixes.size());
    std::u16string before;
    for (std::size_t i = 0; i < r.keys.size(); ++i) {
        const bool backspace = r.keys[i].second == u"\b";
        // A key says whether it changed the prefix: every typed one does, a Backspace that
        // had nothing to take back does not.
        EXPECT_EQ(search.feed(backspace, r.keys[i].second, r.keys[i].first),
                  !backspace || r.prefixes[i] != before)
            << "key " << i;
        EXPECT_EQ(search.prefix(), r.prefixes[i]) << "after key " << i;
        before = r.prefixes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timing, Prefix,
    ::testing::Values(
        // 400 ms apart: each within the interval of the one before, though the third comes
        // 800 ms after the first.
        SearchRow{
            "ChainOfQuickKeys", {{1000, u"a"}, {1400, u"b"}, {1800, u"c"}}, {u"a", u"ab", u"abc"}},
        SearchRow{"JustUnderTheInterval", {{0, u"a"}, {499, u"b"}}, {u"a", u"ab"}},
        SearchRow{"AtTheIntervalStartsAnew", {{0, u"a"}, {500, u"b"}}, {u"a", u"b"}},
        SearchRow{"PauseThenQuick", {{0, u"a"}, {900, u"b"}, {1200, u"c"}}, {u"a", u"b", u"bc"}},
        SearchRow{"BackspaceTakesBack",
                  {{0, u"a"}, {100, u"b"}, {200, u"\b"}, {300, u"c"}},
                  {u"a", u"ab", u"a", u"ac"}},
        SearchRow{"BackspaceAfterPauseEmpties", {{0, u"a"}, {700, u"\b"}}, {u"a", u""}},
        SearchRow{"BackspaceOnEmpty", {{0, u"\b"}, {100, u"d"}}, {u"", u"d"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
