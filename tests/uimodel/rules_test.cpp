// The rules both windows share, without a widget: the limit fields' value rule and key filter,
// and the lists' prefix search with its timing. Built for Linux and for Windows.
#include "uimodel/limitfield.h"
#include "uimodel/prefixsearch.h"
#include "uimodel/progressbox.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

using namespace jr::uimodel;

namespace {

// Literal inputs run through parseSpinText, spinTakesCharacter and PrefixSearch, while plain tests
// check stepping, the fallback value and the progress box. Each parameter row carries a name,
// which the last argument of INSTANTIATE_TEST_SUITE_P makes part of the test's name and PrintTo
// prints on a failure. A row's name must therefore be unique within its table and hold nothing but
// letters, digits and underscores. No state passes between rows: the free functions take all they
// need as arguments, and each search row builds its own PrefixSearch.
struct ValueRow {
    const char* name;
    std::u16string text;
    std::optional<int32_t> value; // nothing: the text does not read as an integer
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ValueRow; without it a failure would show the row as raw bytes.
void PrintTo(const ValueRow& row, std::ostream* os) {
    *os << row.name;
}

class SpinValue : public ::testing::TestWithParam<ValueRow> {};

// Two optionals are equal when both are empty or both hold the same number, so one comparison
// covers text that reads and text that is refused.
TEST_P(SpinValue, ReadsAsTheFieldReadsIt) {
    EXPECT_EQ(parseSpinText(GetParam().text), GetParam().value);
}

// Hex digits give a 32-bit pattern and the sign is applied to that: $FFFFFFFF is -1, so its
// negation is 1, while negating $80000000 gives INT32_MIN again. Decimal text is held to the
// int32_t range instead, so 2147483648 does not read. Spaces may stand before the sign, but not
// after it or at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, SpinValue,
    ::testing::Values(ValueRow{"Plain", u"800", 800}, ValueRow{"Empty", u"", std::nullopt},
                      ValueRow{"LeadingSpacesAndSign", u"  -7", -7},
                      ValueRow{"SpaceAfterSign", u"- 7", std::nullopt},
                      ValueRow{"NegativeDollarHex", u"-$10", -16},
                      ValueRow{"NegativeZeroXHex", u"-0x10", -16},
                      ValueRow{"PlusXHex", u"+x1f", 31},
                      ValueRow{"HexPattern", u"$80000000", INT32_MIN},
                      ValueRow{"NegatedHexPattern", u"-$80000000", INT32_MIN},
                      ValueRow{"NegatedAllOnes", u"-$FFFFFFFF", 1},
                      ValueRow{"NineSignificantHexDigits", u"$100000000", std::nullopt},
                      ValueRow{"HexWithoutDigits", u"$", std::nullopt},
                      ValueRow{"HexThenLetter", u"$1G", std::nullopt},
                      ValueRow{"Highest", u"2147483647", INT32_MAX},
                      ValueRow{"Lowest", u"-2147483648", INT32_MIN},
                      ValueRow{"BeyondHighest", u"2147483648", std::nullopt},
                      ValueRow{"BeyondLowest", u"-2147483649", std::nullopt},
                      ValueRow{"ManyDigits", u"99999999999999999999", std::nullopt},
                      ValueRow{"DecimalSeparator", u"800,5", std::nullopt},
                      ValueRow{"TrailingSpace", u"42 ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// What a limit field takes as typed, with a comma as the decimal separator and with a point.
TEST(SpinKeys, TakeDigitsSignsTheSeparatorAndControlsButEnter) {
    struct Row {
        char16_t c;
        bool comma, point;
    };
    // The key filter and the value rule are not the same set. "$" and "x" are refused as keys
    // although parseSpinText reads "$10", and the separator is taken as a key although "800,5"
    // does not read. The last row is a digit outside ASCII, which is refused too.
    const std::vector<Row> rows = {
        {u'0', true, true},   {u'9', true, true},    {u'+', true, true},    {u'-', true, true},
        {u',', true, false},  {u'.', false, true},   {u'\b', true, true},   {u'\x1b', true, true},
        {0x7F, true, true},   {u'\r', false, false}, {u'\n', false, false}, {u'a', false, false},
        {u'$', false, false}, {u'x', false, false},  {u' ', false, false},  {u'٣', false, false}};
    for (const Row& r : rows) {
        // The code is printed as a number because several of these characters are controls that
        // would not show in the output.
        EXPECT_EQ(spinTakesCharacter(r.c, u","), r.comma) << int(r.c);
        EXPECT_EQ(spinTakesCharacter(r.c, u"."), r.point) << int(r.c);
    }
    // A separator of more than one character is never one key.
    EXPECT_FALSE(spinTakesCharacter(u',', u",,"));
}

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

// The search has no clock of its own: the time in milliseconds comes in with each key, so the rows
// can test the edge of the interval without waiting.
TEST_P(Prefix, ExtendsWithinHalfASecondOfThePreviousKey) {
    PrefixSearch search;
    const SearchRow& r = GetParam();
    // The loop indexes both lists with one counter, so a row with too few prefixes must stop here
    // before it reads past the end.
    ASSERT_EQ(r.keys.size(), r.prefixes.size());
    for (std::size_t i = 0; i < r.keys.size(); ++i) {
        const bool backspace = r.keys[i].second == u"\b";
        EXPECT_TRUE(search.feed(backspace, r.keys[i].second, r.keys[i].first));
        EXPECT_EQ(search.prefix(), r.prefixes[i]) << "after key " << i;
    }
}

// The interval excludes its end: a gap of 499 extends the prefix and one of 500 replaces it. In
// PauseThenQuick the key at 900 starts anew with "b", and the one at 1200 is measured from 900,
// giving "bc".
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

// Adding 1 to INT32_MAX in int32_t is undefined in C++, so stepValue must get its wrapped result
// in some other way than a plain signed sum.
TEST(SpinStep, MovesByTheStepAndWrapsPastTheRange) {
    EXPECT_EQ(stepValue(800, 1), 801);
    EXPECT_EQ(stepValue(0, -1), -1) << "no lower bound";
    EXPECT_EQ(stepValue(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(stepValue(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(limitFieldValue(u"abc"), 0) << "text that does not read gives the lower bound";
    EXPECT_EQ(limitFieldValue(u" $10"), 16);
}

TEST(ProgressBox, CaptionAndBarCountThePicturesWritten) {
    EXPECT_EQ(jr::uimodel::progressCaption(12, 240), u"Изменено рисунков: 12 из 240");
    EXPECT_EQ(jr::uimodel::progressCaption(0, 1), u"Изменено рисунков: 0 из 1");
    // The last row is the special case: a total of 0 gives a full bar of 1 out of 1 rather than an
    // empty range.
    struct Row {
        int written, total, value, range;
    } rows[] = {{0, 40, 0, 40}, {12, 40, 12, 40}, {40, 40, 40, 40}, {0, 0, 1, 1}};
    for (const Row& r : rows) {
        const auto bar = jr::uimodel::progressBar(r.written, r.total);
        EXPECT_EQ(bar.value, r.value) << r.written << " of " << r.total;
        EXPECT_EQ(bar.range, r.range) << r.written << " of " << r.total;
    }
    // The box holds its controls inside its client area.
    using jr::uimodel::Rect;
    for (const Rect& c :
         {jr::uimodel::kProgressName, jr::uimodel::kProgressBar, jr::uimodel::kProgressButton}) {
        EXPECT_GE(c.left, 0);
        EXPECT_LE(c.left + c.width, jr::uimodel::kProgressClient.width);
        EXPECT_LE(c.top + c.height, jr::uimodel::kProgressClient.height);
    }
}
