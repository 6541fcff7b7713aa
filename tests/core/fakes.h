// The chooser and the two boxes of a batch run, as plain values for the core tests.
#pragma once

#include "batch.h"
#include "step.h"
#include "testkit.h"
#include "testutil.h"

#include <string>
#include <vector>

namespace jrtest {

struct FakeChooser : jr::ChooserState {
    std::string folder;
    std::vector<std::string> names;
    std::vector<bool> selected;
    int32_t width = 100, height = 100;
    std::string currentFolder() const override { return folder; }
    int32_t itemCount() const override { return static_cast<int32_t>(names.size()); }
    std::string itemName(int32_t i) const override { return names.at(i); }
    bool itemSelected(int32_t i) const override { return selected.at(i); }
    int32_t widthLimit() const override { return width; }
    int32_t heightLimit() const override { return height; }
};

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
