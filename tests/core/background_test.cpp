// The run on a thread of its own: what it reports as it goes, a stop at each place, and the
// run's errors reaching the window's thread as they were raised. (A stop during a slow write
// is among the injection tests.)
#include "base/errors.h"
#include "fakes.h"
#include "jpegparse.h"
#include "run/batch.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// Watches a run as a window would, from the test's thread; records what the run reported
// while it worked, and asks a stop once `stopAt` pictures are written.
struct FakeWatcher : RunWatcher {
    int stopAt = -1;
    bool stays = true;
    std::vector<RunProgress> reported;
    std::thread::id reportedOn;

    void changed() override {
        std::unique_lock<std::mutex> lock(mutex_);
        known_.wait(lock, [&] { return run_ != nullptr; });
        reportedOn = std::this_thread::get_id();
        if (run_->finished())
            return;
        reported.push_back(run_->progress());
        if (reported.back().written == stopAt)
            run_->stop();
    }
    bool watch(BackgroundRun& run) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            run_ = &run;
            first = run.progress();
        }
        known_.notify_all();
        run.wait();
        return stays;
    }
    RunProgress first;

  private:
    std::mutex mutex_;
    std::condition_variable known_;
    BackgroundRun* run_ = nullptr;
};

class Background : public ::testing::Test {
  protected:
    void makePictures(int n) { original = layPictures(chooser, dir, n, true); }
    bool resized(int i) {
        return frameOf(parseSegments(readBytes(dir.file(chooser.names[i])))).width == 100;
    }
    bool untouched(int i) { return readBytes(dir.file(chooser.names[i])) == original; }

    TempDir dir;
    FakeChooser chooser;
    FakeDialogs dialogs;
    FakeWatcher watcher;
    std::vector<uint8_t> original;
};

TEST_F(Background, ReportsEachWrittenPictureInListOrderOffTheWindowsThread) {
    makePictures(5);
    chooser.selected[1] = false;
    runChosen(chooser, dialogs, watcher);
    EXPECT_EQ(watcher.first.written, 0);
    EXPECT_EQ(watcher.first.total, 4);
    EXPECT_EQ(watcher.first.name, "p0.jpg");
    ASSERT_EQ(watcher.reported.size(), 4u);
    const char* next[] = {"p2.jpg", "p3.jpg", "p4.jpg", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(watcher.reported[i].written, i + 1);
        EXPECT_EQ(watcher.reported[i].total, 4);
        EXPECT_EQ(watcher.reported[i].name, next[i]) << "the picture being resized next";
    }
    EXPECT_NE(watcher.reportedOn, std::this_thread::get_id());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1], "inform:Изменение размера завершено.");
    EXPECT_TRUE(untouched(1)) << "not selected";
    EXPECT_TRUE(resized(0) && resized(4));
}

// A stop asked once n are written ends the run there: the pictures before are written, the
// rest as they were, nothing beside them, and the stop box says how many; a stop after the last
// picture is a whole run.
TEST_F(Background, StopEndsTheRunAfterThePictureBeingWritten) {
    for (int stopAt = 1; stopAt <= 5; ++stopAt) {
        SCOPED_TRACE(stopAt);
        chooser = FakeChooser{};
        dialogs.shown.clear();
        FakeWatcher w;
        w.stopAt = stopAt;
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        makePictures(5);
        runChosen(chooser, dialogs, w);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(resized(i), i < stopAt) << i;
        for (int i = stopAt; i < 5; ++i)
            EXPECT_TRUE(untouched(i)) << i;
        EXPECT_EQ(dir.names().size(), 5u) << "nothing temporary is left";
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1],
                  stopAt < 5 ? "inform:Изменение размера остановлено. Изменено рисунков: " +
                                   std::to_string(stopAt) + " из 5."
                             : std::string("inform:Изменение размера завершено."));
    }
}

// The first error in list order reaches the window's thread as it was raised, with nothing
// written after it and no box after it.
TEST_F(Background, ErrorTravelsToTheWindowsThreadAsItIs) {
    makePictures(3);
    std::filesystem::remove(dir.file("p1.jpg"));
    try {
        runChosen(chooser, dialogs, watcher);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find(dir.file("p1.jpg")), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(resized(0));
    EXPECT_TRUE(untouched(2));
    EXPECT_EQ(dialogs.shown.size(), 1u) << "no box after the error";
}

} // namespace
