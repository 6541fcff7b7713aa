// Memory on Windows: what a batch of large pictures on several workers committed is handed back
// when the run ends, so that runs one after the other do not pile it up; the workers prepare no
// further ahead of the writer than their rounds; a picture that meets too little memory beside
// what the run keeps is tried again once that is handed back.
#include "fakes.h"
#include "importhook.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/step.h"
#include "testutil.h"

#include "write_gate_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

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

// What the run's calls meet while a test watches them: the pictures opened for reading under a
// folder, and the large mappings, the chosen ones of which fail. The hooks pass every call on to
// what the executable called before them, so that other suites' hooks stay in force.
struct Watch {
    std::mutex mutex;
    std::wstring folder;           // lower case, "\" separators; empty: nothing is watched
    std::set<std::wstring> opened; // names of files opened for reading under it
    std::set<int> failingMaps;     // which large mappings fail, counted from 1
    std::atomic<int> largeMaps{0}; // large mappings asked for while watching
    std::atomic<bool> mapsWatched{false};
} gWatch;
constexpr SIZE_T kLargeMap = SIZE_T{16} << 20;

decltype(&::CreateFileW) gNextCreateFileW;
decltype(&::VirtualAlloc) gNextVirtualAlloc;

HANDLE WINAPI watchCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                               DWORD disposition, DWORD flags, HANDLE templ) {
    if (access & GENERIC_READ) {
        const std::wstring path = normalised(name);
        std::lock_guard<std::mutex> lock(gWatch.mutex);
        if (!gWatch.folder.empty() && path.rfind(gWatch.folder + L"\\", 0) == 0)
            gWatch.opened.insert(path.substr(gWatch.folder.size() + 1));
    }
    return gNextCreateFileW(name, access, share, sa, disposition, flags, templ);
}

LPVOID WINAPI watchVirtualAlloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if (gWatch.mapsWatched && size >= kLargeMap && (type & MEM_COMMIT)) {
        const int n = ++gWatch.largeMaps;
        std::lock_guard<std::mutex> lock(gWatch.mutex);
        if (gWatch.failingMaps.count(n)) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    return gNextVirtualAlloc(at, size, type, protect);
}

// The hooks and the write gate, once for the test program; the gate is open unless a test holds
// its run.
void watchRunCalls() {
    static const bool once = [] {
        gNextCreateFileW = reinterpret_cast<decltype(&::CreateFileW)>(
            chainImport("CreateFileW", reinterpret_cast<void*>(watchCreateFileW)));
        gNextVirtualAlloc = reinterpret_cast<decltype(&::VirtualAlloc)>(
            chainImport("VirtualAlloc", reinterpret_cast<void*>(watchVirtualAlloc)));
        installWriteGate((std::filesystem::temp_directory_path() /
                          (L"jr-core-gate-" + std::to_wstring(::GetCurrentProcessId())))
                             .wstring());
        allowRenames(1000000);
        return true;
    }();
    ASSERT_TRUE(once && gNextCreateFileW && gNextVirtualAlloc) << "the calls are not imported";
}

// The workers prepare at most four rounds of pictures ahead of the last one written, a round
// being a picture for each worker and one for the writer. With the writer held at the gate
// before its first picture's replacement, the pictures of those rounds are all read and none
// after them; let go, the run writes every picture.
TEST(MemoryWindows, WorkersPrepareAtMostFourRoundsAhead) {
    watchRunCalls();
    const auto picture = cameraJpeg(64, 48);
    for (const unsigned workers : {2u, 3u, 5u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::size_t ahead = 4 * (workers + 1);
        TempDir dir;
        FakeChooser chooser;
        chooser.folder = dir.path().string();
        chooser.width = 32;
        chooser.height = 100000;
        std::set<std::wstring> first;
        for (int i = 0; i < 40; ++i) {
            chooser.names.push_back("p" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                                    ".jpg");
            chooser.selected.push_back(true);
            writeBytes(chooser.folder + "\\" + chooser.names.back(), picture);
            if (static_cast<std::size_t>(i) < ahead)
                first.insert(
                    std::wstring(chooser.names.back().begin(), chooser.names.back().end()));
        }
        {
            std::lock_guard<std::mutex> lock(gWatch.mutex);
            gWatch.folder = normalised(dir.path().wstring().c_str());
            gWatch.opened.clear();
        }
        allowRenames(renamedSoFar());
        FakeDialogs dialogs;
        std::thread run([&] { runChosen(chooser, dialogs, workers); });
        auto readSoFar = [] {
            std::lock_guard<std::mutex> lock(gWatch.mutex);
            return gWatch.opened;
        };
        // Those rounds' pictures are read within a bound, and a while later still no other.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readSoFar().size() < ahead && std::chrono::steady_clock::now() < end)
            ::Sleep(5);
        ::Sleep(300);
        const std::set<std::wstring> read = readSoFar();
        allowRenames(1000000);
        run.join();
        {
            std::lock_guard<std::mutex> lock(gWatch.mutex);
            gWatch.folder.clear();
        }
        EXPECT_TRUE(read == first)
            << read.size() << " pictures read while the writer was held, " << ahead << " due";
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1], "inform:Изменение размера завершено.");
    }
}

// A picture that meets too little memory beside what the run keeps for the next picture is
// tried again once that is handed back, and the run ends with the bytes of a clean run. In a run
// of the writer alone, the second picture's bitmap is larger than the buffer the first left kept:
// its mapping fails, and fails again once the kept buffers are dropped, and succeeds only after
// the run has handed back what it keeps. In a run of four workers, a mapping made beside the
// others' fails, and the picture is made again by the writer alone.
TEST(MemoryWindows, OutOfMemoryBesideWhatTheRunKeptIsTriedAgain) {
    watchRunCalls();
    // 64 x 48, 64 x 64 and 64 x 32 at 4000 wide: bitmaps of 36, 48 and 24 MB.
    const std::vector<std::pair<int, int>> sizes = {{64, 48}, {64, 64}, {64, 32}};
    struct Row {
        unsigned workers;
        std::set<int> failing;
    };
    for (const Row& row : {Row{1, {2, 3}}, Row{4, {2}}}) {
        SCOPED_TRACE(std::to_string(row.workers) + " workers");
        TempDir clean, dir;
        FakeChooser reference, chooser;
        for (auto [c, d] : {std::pair{&reference, &clean}, std::pair{&chooser, &dir}}) {
            c->folder = d->path().string();
            c->width = 4000;
            c->height = 100000;
            for (const auto& [w, h] : sizes) {
                c->names.push_back("p" + std::to_string(c->names.size()) + ".jpg");
                c->selected.push_back(true);
                writeBytes(c->folder + "\\" + c->names.back(), cameraJpeg(w, h));
            }
        }
        FakeDialogs cleanDialogs, dialogs;
        runChosen(reference, cleanDialogs, 1);
        {
            std::lock_guard<std::mutex> lock(gWatch.mutex);
            gWatch.failingMaps = row.failing;
        }
        gWatch.largeMaps = 0;
        gWatch.mapsWatched = true;
        runChosen(chooser, dialogs, row.workers);
        gWatch.mapsWatched = false;
        const int maps = gWatch.largeMaps;
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1], "inform:Изменение размера завершено.");
        EXPECT_GT(maps, *row.failing.rbegin()) << "no mapping after the failed ones";
        for (std::size_t i = 0; i < chooser.names.size(); ++i)
            EXPECT_TRUE(readBytes(chooser.folder + "\\" + chooser.names[i]) ==
                        readBytes(reference.folder + "\\" + reference.names[i]))
                << chooser.names[i];
    }
}

} // namespace
