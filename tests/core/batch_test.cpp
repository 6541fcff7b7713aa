// The batch run over a fake chooser: confirmation, walk order, completion, and the first error.
#include "base/errors.h"
#include "fakes.h"
#include "jpegparse.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// Compared whole and byte for byte with the recorded box, so a change of wording, spacing or
// punctuation in the program has to be made here too.
const std::string kConfirm =
    "Вы уверены что хотите изменить размер выделенных рисунков? Программа удаляет старые файлы и "
    "заменяет их новыми. Автор программы не несёт ответственности за необдуманное изменение "
    "размера. Продолжить?";
const std::string kDone = "Изменение размера завершено.";

// GoogleTest builds a new fixture object for each test, so the folder, the selection and the
// recorded boxes never carry over from one test to another.
class Batch : public ::testing::Test {
  protected:
    // n pictures of 200 x 100 named p0.jpg ... in a fresh folder, none selected.
    void makePictures(int n) { original = layPictures(chooser, dir, n, false); }
    // Read from the frame header of the file now on disk, without decoding pixels; a folder entry
    // that is not a parsable JPEG has no width to give.
    int widthOf(int i) {
        return frameOf(parseSegments(readBytes(dir.file(chooser.names[i])))).width;
    }
    // One byte vector stands for all the pictures, so even a re-encode at the same size counts as
    // a touch.
    bool untouched(int i) { return readBytes(dir.file(chooser.names[i])) == original; }

    TempDir dir;
    FakeChooser chooser;
    FakeDialogs dialogs;
    std::vector<uint8_t> original;
};

TEST_F(Batch, ARefusedConfirmationTouchesNothing) {
    makePictures(2);
    chooser.selected = {true, true};
    dialogs.answer = false;
    runChosen(chooser, dialogs);
    ASSERT_EQ(dialogs.shown.size(), 1u) << "only the confirmation";
    EXPECT_EQ(dialogs.shown[0], "confirm:" + kConfirm);
    EXPECT_TRUE(untouched(0) && untouched(1));
}

TEST_F(Batch, NothingSelectedStillReportsCompletion) {
    for (int n : {0, 3}) {
        // Both passes share the fixture's members: without the reset the second pass would find
        // four boxes instead of two.
        chooser = FakeChooser{};
        dialogs.shown.clear();
        makePictures(n);
        runChosen(chooser, dialogs);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1], "inform:" + kDone);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(untouched(i));
    }
}

// The run takes the request as a value: the chosen names alone, and a name the list gains
// after the request was made is not among them.
TEST_F(Batch, OnlyTheChosenNamesAreResized) {
    makePictures(7);
    chooser.selected[2] = chooser.selected[5] = true;
    const RunRequest request = chooser.request();
    EXPECT_EQ(request.names, (std::vector<std::string>{"p2.jpg", "p5.jpg"}));
    chooser.names.push_back("late.jpg");
    chooser.selected.push_back(true);
    // The late file is a real picture and is marked selected, so a run that went back to the
    // chooser would resize it and fail the comparison below.
    writeBytes(dir.file("late.jpg"), original);
    WaitingWatcher watcher;
    runBatch(request, dialogs, watcher);
    EXPECT_EQ(readBytes(dir.file("late.jpg")), original);
    for (int i = 0; i < 7; ++i) {
        if (i == 2 || i == 5)
            EXPECT_EQ(widthOf(i), 100) << i;
        else
            EXPECT_TRUE(untouched(i)) << i;
    }
    EXPECT_EQ(dialogs.shown.back(), "inform:" + kDone);
}

TEST_F(Batch, FirstErrorEndsTheRun) {
    makePictures(3);
    chooser.selected = {true, true, true};
    // The middle picture is the one missing: p0 shows that work done before the error stays, and
    // p2, though selected, that the run stops instead of skipping ahead.
    std::filesystem::remove(dir.file("p1.jpg"));
    try {
        runChosen(chooser, dialogs);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.file("p1.jpg") + "\". " +
                                   systemErrorText(kNoSuchFile));
    }
    EXPECT_EQ(widthOf(0), 100);
    EXPECT_TRUE(untouched(2));
    ASSERT_EQ(dialogs.shown.size(), 1u) << "no completion message";
}

TEST_F(Batch, TwoRunsResizeTwice) {
    makePictures(1);
    chooser.selected = {true};
    chooser.width = 150;
    runChosen(chooser, dialogs);
    EXPECT_EQ(widthOf(0), 150);
    // The file is not laid afresh, so this run starts from the 150-wide result of the first.
    chooser.width = 60;
    runChosen(chooser, dialogs);
    EXPECT_EQ(widthOf(0), 60);
}

// A separator is added even when the folder already ends in one, so "/" and "a.jpg" give
// "//a.jpg".
TEST(PicturePath, JoinsAsTheyAre) {
#ifdef _WIN32
    EXPECT_EQ(picturePath("C:\\pics", "a.jpg"), "C:\\pics\\a.jpg");
    EXPECT_EQ(picturePath("C:\\", "a.jpg"), "C:\\\\a.jpg") << "the root gives two separators";
#else
    EXPECT_EQ(picturePath("/home/u/pics", "a.jpg"), "/home/u/pics/a.jpg");
    EXPECT_EQ(picturePath("/", "a.jpg"), "//a.jpg") << "the root gives two separators";
#endif
}

} // namespace
