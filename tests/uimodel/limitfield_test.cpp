// The limit fields' rules, without a widget: the value a text reads as, the keys a field takes,
// the arrows' step. Built for Linux and for Windows.
#include "uimodel/limitfield.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

using namespace jr::uimodel;

namespace {

struct ValueRow {
    const char* name;
    std::u16string text;
    std::optional<int32_t> value; // nothing: the text does not read as an integer
};

void PrintTo(const ValueRow& row, std::ostream* os) {
    *os << row.name;
}

class SpinValue : public ::testing::TestWithParam<ValueRow> {};

TEST_P(SpinValue, ReadsAsTheFieldReadsIt) {
    EXPECT_EQ(parseSpinText(GetParam().text), GetParam().value);
}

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
    const std::vector<Row> rows = {
        {u'0', true, true},   {u'9', true, true},    {u'+', true, true},    {u'-', true, true},
        {u',', true, false},  {u'.', false, true},   {u'\b', true, true},   {u'\x1b', true, true},
        {0x7F, true, true},   {u'\r', false, false}, {u'\n', false, false}, {u'a', false, false},
        {u'$', false, false}, {u'x', false, false},  {u' ', false, false},  {u'٣', false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(spinTakesCharacter(r.c, u","), r.comma) << int(r.c);
        EXPECT_EQ(spinTakesCharacter(r.c, u"."), r.point) << int(r.c);
    }
    // A separator of more than one character is never one key.
    EXPECT_FALSE(spinTakesCharacter(u',', u",,"));
}

} // namespace

TEST(SpinStep, MovesByTheStepAndWrapsPastTheRange) {
    EXPECT_EQ(stepValue(800, 1), 801);
    EXPECT_EQ(stepValue(0, -1), -1) << "no lower bound";
    EXPECT_EQ(stepValue(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(stepValue(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(limitFieldValue(u"abc"), 0) << "text that does not read gives the lower bound";
    EXPECT_EQ(limitFieldValue(u" $10"), 16);
}
