// The progress box's caption and bar. Built for Linux and for Windows.
#include "uimodel/progressbox.h"

#include <gtest/gtest.h>

TEST(ProgressBox, CaptionAndBarCountThePicturesWritten) {
    EXPECT_EQ(jr::uimodel::progressCaption(12, 240), u"Изменено рисунков: 12 из 240");
    EXPECT_EQ(jr::uimodel::progressCaption(0, 1), u"Изменено рисунков: 0 из 1");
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
