// The fit rule: the sizes it gives, what it reads, and its arithmetic errors.
#include "base/errors.h"
#include "picture/fit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace jr;

namespace {

// One case of the rule: a w x h picture, the two limits and the size expected. The longer side
// takes its limit and the other follows in proportion, so only one of the limits shapes a result.
struct FitRow {
    const char* name;
    int32_t w, h, widthLimit, heightLimit, newW, newH;
};

// GoogleTest finds this overload by the row's type and prints the name in a failure, not the raw
// bytes.
void PrintTo(const FitRow& row, std::ostream* os) {
    *os << row.name;
}

class FitTable : public ::testing::TestWithParam<FitRow> {};

TEST_P(FitTable, GivesTheStatedSize) {
    const FitRow& r = GetParam();
    // The limits go in as callables, not numbers, so that fitPicture can leave one unread.
    const FitResult fit = fitPicture(
        r.w, r.h, [&] { return r.widthLimit; }, [&] { return r.heightLimit; });
    EXPECT_EQ(fit.newWidth, r.newW);
    EXPECT_EQ(fit.newHeight, r.newH);
}

// Exact halves go to the even number: 1201 * 800 / 1600 = 600.5 gives 600, and 601.5 gives 602.
// The extended-product rows are halves on paper too, but the rounded ratio tips them: 697 * 800 /
// 1088 = 512.5 gives 513, not 512, and 774 * 800 / 1152 = 537.5 gives 537, not 538. Those depend
// on the precision of the arithmetic.
const FitRow kFitRows[] = {FitRow{"HalfGoesToEven600", 1600, 1201, 800, 600, 800, 600},
                           FitRow{"HalfGoesToEven602", 1600, 1203, 800, 600, 800, 602},
                           FitRow{"SquareIsLandscape", 1000, 1000, 800, 600, 800, 800},
                           FitRow{"OtherSideMayExceed", 1000, 900, 800, 600, 800, 720},
                           FitRow{"Portrait", 1200, 1600, 800, 600, 450, 600},
                           FitRow{"PortraitByOnePixel", 600, 601, 800, 600, 599, 600},
                           FitRow{"Enlarged", 640, 480, 800, 600, 800, 600},
                           FitRow{"EnlargedEightfold", 100, 50, 800, 400, 800, 400},
                           FitRow{"Third", 3000, 2000, 800, 600, 800, 533},
                           FitRow{"Camera", 2592, 1944, 800, 600, 800, 600},
                           FitRow{"Unchanged", 800, 600, 800, 600, 800, 600},
                           FitRow{"ExtendedProductAboveHalf", 1088, 697, 800, 600, 800, 513},
                           FitRow{"ExtendedProductBelowHalf", 1152, 774, 800, 600, 800, 537},
                           FitRow{"ThinExtendedAboveHalf", 832, 13, 800, 600, 800, 13},
                           FitRow{"OnePixelHigh", 1000, 1, 800, 600, 800, 1},
                           FitRow{"ThinRoundsToZero", 3000, 1, 800, 600, 800, 0},
                           FitRow{"NegativeLimit", 1000, 500, -50, 600, -50, -25}};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Limits800x600, FitTable, ::testing::ValuesIn(kFitRows),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(__i386__) || defined(__x86_64__)
// A new thread may start with the x87 unit at 53-bit precision, as threads do on Windows.
void setX87Precision53() {
    unsigned short cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    // Bits 8 and 9 of the control word select the precision: clear both, then set 10 binary for 53
    // bits. Rounding mode and exception masks stay as they were.
    cw = static_cast<unsigned short>((cw & ~0x300) | 0x200);
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

// The rows whose sizes come out otherwise, in a thread at 53-bit precision that did or did
// not prepare its arithmetic first.
std::vector<std::string> rowsThatDifferOnAThread(bool prepare) {
    std::vector<std::string> wrong;
    // The control word belongs to the thread, so lowering it here leaves the other tests'
    // arithmetic alone.
    std::thread worker([&] {
        setX87Precision53();
        // This must follow the lowering, or the preparation would be undone before the rows run.
        if (prepare)
            prepareArithmetic();
        for (const FitRow& r : kFitRows) {
            const FitResult fit = fitPicture(
                r.w, r.h, [&] { return r.widthLimit; }, [&] { return r.heightLimit; });
            if (fit.newWidth != r.newW || fit.newHeight != r.newH)
                wrong.push_back(r.name);
        }
    });
    // Only the worker touches the list until the join, so it needs no lock.
    worker.join();
    return wrong;
}

TEST(Fit, TableHoldsOnAWorkerThread) {
    // Comparing with an empty list makes a failure print the names of the differing rows.
    EXPECT_EQ(rowsThatDifferOnAThread(true), std::vector<std::string>{});
    // Without the preparation the table would catch it: the extended-product rows differ.
    EXPECT_FALSE(rowsThatDifferOnAThread(false).empty());
}
#endif

TEST(Fit, ReadsOnlyTheGoverningLimit) {
    int widthReads = 0, heightReads = 0;
    auto width = [&] {
        ++widthReads;
        return 800;
    };
    auto height = [&] {
        ++heightReads;
        return 600;
    };
    // A square counts as landscape, so the width limit governs.
    fitPicture(1000, 1000, width, height);
    EXPECT_EQ(widthReads, 1);
    EXPECT_EQ(heightReads, 0);
    // The counts carry on from the first call: width stays at 1 and height rises to 1.
    fitPicture(600, 601, width, height);
    EXPECT_EQ(widthReads, 1);
    EXPECT_EQ(heightReads, 1);
}

// An empty picture (0 x 0) makes the ratio divide by zero, or 0 by 0 under a zero limit.
struct FitErrorRow {
    const char* name;
    int32_t w, h, widthLimit;
    const char* kind;
    const char* message;
};

void PrintTo(const FitErrorRow& row, std::ostream* os) {
    *os << row.name;
}

class FitErrors : public ::testing::TestWithParam<FitErrorRow> {};

TEST_P(FitErrors, RaiseTheArithmeticError) {
    const FitErrorRow& r = GetParam();
    try {
        // 0 x 0 is square, so the width limit is the one divided: 800 / 0 or 0 / 0.
        const FitResult fit = fitPicture(
            r.w, r.h, [&] { return r.widthLimit; }, [] { return 600; });
        FAIL() << "no error, got " << fit.newWidth << " x " << fit.newHeight;
    } catch (const EMathError& e) {
        // The catch takes the base class, so the exact kind is checked by its name.
        EXPECT_STREQ(e.className(), r.kind);
        EXPECT_STREQ(e.what(), r.message);
    }
}

INSTANTIATE_TEST_SUITE_P(EmptyPicture, FitErrors,
                         ::testing::Values(FitErrorRow{"DivisionByZero", 0, 0, 800, "EZeroDivide",
                                                       "Floating point division by zero"},
                                           FitErrorRow{"ZeroByZero", 0, 0, 0, "EInvalidOp",
                                                       "Invalid floating point operation"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
