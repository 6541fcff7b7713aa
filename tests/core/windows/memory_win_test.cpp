// Memory on Windows: what a batch of large pictures on several workers committed is handed back
// when the run ends, so that runs one after the other do not pile it up.
#include "fakes.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/step.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace jr;
using namespace jrtest;

namespace {

// The process's committed private memory, region by region: the commit figure that Wine, which
// reports no commit charge, also gives this way.
uint64_t committedPrivate() {
    uint64_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* p = nullptr;
         ::VirtualQuery(p, &info, sizeof info) == sizeof info && p + info.RegionSize > p;
         p = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
    }
    return total;
}

constexpr uint64_t kMB = uint64_t{1} << 20;

TEST(MemoryWindows, RunsOneAfterAnotherDoNotPileUpMemory) {
    TempDir dir;
    FakeChooser chooser;
    chooser.folder = dir.path().string();
    chooser.width = 4000; // 64 x 48 at 4000 wide: a 36 MB bitmap a picture
    chooser.height = 100000;
    const auto picture = cameraJpeg(64, 48);
    for (int i = 0; i < 6; ++i) {
        chooser.names.push_back("p" + std::to_string(i) + ".jpg");
        chooser.selected.push_back(true);
    }
    auto run = [&] {
        for (const std::string& name : chooser.names)
            writeBytes(chooser.folder + "/" + name, picture);
        FakeDialogs dialogs;
        runChosen(chooser, dialogs, 2);
        ASSERT_EQ(dialogs.shown.size(), 2u);
    };
    // The first run sets up what stays for good: the heap's own structures, the threads' state.
    run();
    const uint64_t settled = committedPrivate();
    for (int i = 0; i < 3; ++i)
        run();
    const uint64_t after = committedPrivate();
    // Six pictures of 36 MB each a run: anything kept of them would show as hundreds of MB.
    EXPECT_LT(after, settled + 24 * kMB)
        << "committed memory grew from " << settled / kMB << " MB to " << after / kMB << " MB";
}

} // namespace
