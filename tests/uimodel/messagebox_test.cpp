// The message boxes' policy: default and cancel buttons, the full stop of each box, access keys
// and the confirmation. Built for Linux and for Windows.
#include "uimodel/messagebox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace jr::uimodel;

// Checks the message-box rules as plain values, without opening a box. Each table row feeds one
// parameterized test run: button rows go through boxPolicy and are compared with the policy it
// returns, message rows go through both error-text functions. The last test follows a key press
// through a policy to a result code, and then checks which code counts as consent.
struct PolicyRow {
    const char* name;
    BoxKind kind;
    int buttons;
    std::u16string caption;
    std::vector<std::u16string> captions;
    // An index into captions, whereas cancelResult is a result code.
    int defaultButton;
    int cancelResult;
    std::u16string title;
};

class Policy : public testing::TestWithParam<PolicyRow> {};

TEST_P(Policy, ButtonsDefaultAndCancel) {
    const PolicyRow& row = GetParam();
    // An empty caption makes the title follow the kind, as in "Confirm"; a given one replaces it.
    const BoxPolicy p = boxPolicy(row.kind, row.buttons, row.caption);
    std::vector<std::u16string> captions;
    for (const BoxButton& b : p.buttons)
        captions.push_back(b.caption);
    EXPECT_EQ(captions, row.captions);
    EXPECT_EQ(p.defaultButton, row.defaultButton);
    EXPECT_EQ(p.cancelResult, row.cancelResult);
    EXPECT_EQ(p.caption, row.title);
}

// OK is the default wherever it appears, otherwise Yes. Cancelling gives No if present, then OK,
// and mrCancel when neither is there. So Yes, No and OK together give default index 2 but cancel
// as mrNo.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Policy,
    testing::Values(
        PolicyRow{"Confirmation",
                  BoxKind::Confirmation,
                  mbYes | mbNo,
                  u"",
                  {u"&Yes", u"&No"},
                  0,
                  mrNo,
                  u"Confirm"},
        PolicyRow{"Information", BoxKind::Information, mbOK, u"", {u"OK"}, 0, mrOk, u"Information"},
        PolicyRow{"OkWinsDefault",
                  BoxKind::Confirmation,
                  mbYes | mbNo | mbOK,
                  u"",
                  {u"&Yes", u"&No", u"OK"},
                  2,
                  mrNo,
                  u"Confirm"},
        PolicyRow{"OrderIsFixed",
                  BoxKind::Confirmation,
                  mbOK | mbYes,
                  u"",
                  {u"&Yes", u"OK"},
                  1,
                  mrOk,
                  u"Confirm"},
        PolicyRow{
            "ErrorTakesItsCaption", BoxKind::Error, mbOK, u"Title", {u"OK"}, 0, mrOk, u"Title"},
        PolicyRow{"YesAloneClosesAsCancel",
                  BoxKind::Confirmation,
                  mbYes,
                  u"",
                  {u"&Yes"},
                  0,
                  mrCancel,
                  u"Confirm"}),
    [](const testing::TestParamInfo<PolicyRow>& info) { return std::string(info.param.name); });

// The two boxes' rules for the full stop differ: the error display adds one only after a
// character above "."; the start-up box whenever the message does not end in ".".
struct StopRow {
    const char* name;
    std::u16string message, display, startupLine;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the row type's namespace.
void PrintTo(const StopRow& row, std::ostream* os) {
    *os << row.name;
}

class FullStop : public ::testing::TestWithParam<StopRow> {};

TEST_P(FullStop, EachBoxByItsOwnRule) {
    const StopRow& r = GetParam();
    EXPECT_TRUE(errorDisplayText(r.message) == r.display);
    // The address is padded to eight uppercase hex digits, so 0x1a2b reads 00001A2B.
    EXPECT_TRUE(startupErrorText(u"E", u"m", 0x1a2b, r.message) ==
                u"Exception E in module m at 00001A2B.\n" + r.startupLine + u"\n");
}

// ")" sorts below ".", so only the start-up text adds a stop to "Failed (2)". An empty message
// gains none in either.
INSTANTIATE_TEST_SUITE_P(
    Table, FullStop,
    ::testing::Values(StopRow{"Letter", u"Cannot open", u"Cannot open.", u"Cannot open."},
                      StopRow{"Stop", u"Done.", u"Done.", u"Done."},
                      StopRow{"Bracket", u"Failed (2)", u"Failed (2)", u"Failed (2)."},
                      StopRow{"Empty", u"", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Policy, AccessKeysAndTheConfirmation) {
    const BoxPolicy p = boxPolicy(BoxKind::Confirmation, mbYes | mbNo | mbOK);
    // Zero means that no button in this policy owns the key.
    EXPECT_EQ(resultOfAccessKey(p, u'Y'), mrYes);
    EXPECT_EQ(resultOfAccessKey(p, u'N'), mrNo);
    EXPECT_EQ(resultOfAccessKey(p, u'O'), 0) << "OK carries no access key";
    EXPECT_EQ(resultOfAccessKey(boxPolicy(BoxKind::Information, mbOK), u'Y'), 0)
        << "no Yes button, no Yes";
    // The letter after "&" is returned in upper case; with nothing after it the result is 0.
    EXPECT_EQ(accessKey(u"&yes"), u'Y');
    EXPECT_EQ(accessKey(u"trailing&"), 0);
    EXPECT_TRUE(confirmed(mrYes));
    // The casts give the braced list a single element type, which the loop needs.
    for (int other : {int(mrNo), int(mrCancel), int(mrOk)})
        EXPECT_FALSE(confirmed(other)) << other;
}
