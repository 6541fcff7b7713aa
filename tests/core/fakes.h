// The chooser and the two boxes of a batch run, as plain values for the core tests.
#pragma once

#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <string>
#include <vector>

namespace jrtest {

// A folder's list with its flags, as a window shows it; the run gets what it chose.
struct FakeChooser {
    std::string folder;
    std::vector<std::string> names;
    std::vector<bool> selected;
    int32_t width = 100, height = 100;
    jr::RunRequest request(unsigned workers = 0) const {
        jr::RunRequest r{folder, {}, width, height, workers};
        for (std::size_t i = 0; i < names.size(); ++i)
            if (selected.at(i))
                r.names.push_back(names[i]);
        return r;
    }
};

// A window that waits for the run to end, showing nothing meanwhile.
struct WaitingWatcher : jr::RunWatcher {
    void changed() override {}
    bool watch(jr::BackgroundRun& run) override {
        run.wait();
        return true;
    }
};

// The chooser's run through the program's one door.
inline void runChosen(const FakeChooser& chooser, jr::RunDialogs& dialogs, jr::RunWatcher& watcher,
                      unsigned workers = 0) {
    jr::runBatch(chooser.request(workers), dialogs, watcher);
}
inline void runChosen(const FakeChooser& chooser, jr::RunDialogs& dialogs, unsigned workers = 0) {
    WaitingWatcher watcher;
    runChosen(chooser, dialogs, watcher, workers);
}

// Answers the confirmation and records every box as "confirm:" or "inform:" and its text.
struct FakeDialogs : jr::RunDialogs {
    bool answer = true;
    std::vector<std::string> shown;
    bool confirm(const std::string& text) override {
        shown.push_back("confirm:" + text);
        return answer;
    }
    void inform(const std::string& text) override { shown.push_back("inform:" + text); }
};

// n camera-like pictures of 200 x 100 named p0.jpg ... in dir, listed by the chooser and
// selected or not; returns their bytes.
inline std::vector<uint8_t> layPictures(FakeChooser& chooser, const TempDir& dir, int n,
                                        bool selected) {
    jr::testkit::Fixture fixture;
    fixture.width = 200;
    fixture.height = 100;
    fixture.pixel = jr::testkit::cameraLike;
    const std::vector<uint8_t> bytes = jr::testkit::makeJpeg(fixture);
    chooser.folder = dir.path().string();
    for (int i = 0; i < n; ++i) {
        chooser.names.push_back("p" + std::to_string(i) + ".jpg");
        chooser.selected.push_back(selected);
        writeBytes(dir.file(chooser.names.back()), bytes);
    }
    return bytes;
}

} // namespace jrtest
