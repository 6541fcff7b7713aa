// Large buffers: one freed is kept for the next picture of about its size, and every one kept
// goes back to the system at the end of a run, also one that ends in an error, and when a new
// buffer would not fit beside them. Whether memory is mapped is asked of the system itself.
#include "base/bytes.h"
#include "base/freememory.h"
#include "fakes.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/step.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace jr;
using namespace jrtest;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMb = std::size_t{1} << 20;

// Whether the page at p is mapped in this process.
bool mapped(const void* p) {
#ifdef _WIN32
    MEMORY_BASIC_INFORMATION info{};
    return ::VirtualQuery(p, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT;
#else
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~(page - 1));
    return ::msync(start, page, MS_ASYNC) == 0;
#endif
}

#ifdef _WIN32
// The process's committed private memory: Wine counts no page faults, but what is kept for the
// next picture stays committed.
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
#else
// The pages this process has touched for the first time so far.
uint64_t pageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt + usage.ru_majflt);
}
#endif

} // namespace

// A progressive picture's coefficients are libjpeg's largest work area, tens of megabytes at a
// camera's size: the next picture finds them where the last one left them, not mapped afresh
// and faulted in page by page, and the end of a run hands them back.
TEST(Buffers, WorkAreasStayForTheNextPictureUntilTheRunEnds) {
    JR_SKIP_UNDER_ASAN("the sanitizer's allocator keeps its own pools");
    if (jrtest::kUnderThreadSanitizer)
        GTEST_SKIP() << "not under ThreadSanitizer: its allocator keeps its own pools";
    tuneAllocator(); // as every run sets it
    jr::testkit::Fixture fixture;
    fixture.width = 2400;
    fixture.height = 1800;
    fixture.kind = jr::testkit::Kind::Progressive;
    fixture.pixel = jr::testkit::cameraLike;
    const std::vector<uint8_t> picture = jr::testkit::makeJpeg(fixture);
    // 300 x 225 blocks of luminance and two planes of 150 x 113, at 128 bytes: about 13 MB.
    const uint64_t coefficients = (300 * 225 + 2 * 150 * 113) * 128;
    TempDir dir;
    const std::string path = (dir.path() / "a.jpg").string();
    FakeChooser chooser;
    chooser.folder = dir.path().string();
    chooser.names = {"a.jpg"};
    chooser.selected = {true};
    auto step = [&] {
        writeBytes(path, picture);
        resizePicture(path, 800, 600);
    };
    auto run = [&] {
        writeBytes(path, picture);
        FakeDialogs dialogs;
        runChosen(chooser, dialogs, 1);
    };
    run(); // whatever stays for good is set up, and nothing of the run is kept
#ifdef _WIN32
    const uint64_t before = committedPrivate();
    step();
    const uint64_t kept = committedPrivate() - std::min(before, committedPrivate());
    step();
    const uint64_t grown = committedPrivate() - std::min(before, committedPrivate());
    EXPECT_GE(kept, coefficients) << "the work areas were handed back after the picture";
    EXPECT_LE(grown, kept + kept / 4) << "the next picture took new work areas";
    run();
    EXPECT_LT(committedPrivate(), before + coefficients / 2) << "the run's end kept them";
#else
    const auto faultsOf = [](const std::function<void()>& work) {
        const uint64_t before = pageFaults();
        work();
        return pageFaults() - before;
    };
    const uint64_t pages = coefficients / 4096;
    faultsOf(step);
    const uint64_t again = faultsOf(step);
    EXPECT_LT(again, pages / 4) << "the next picture faulted in " << again << " pages";
    run();
    const uint64_t afterRun = faultsOf(step);
    EXPECT_GT(afterRun, pages / 2) << "the run's end kept the work areas";
#endif
}

TEST(Buffers, OneFreedIsTakenByTheNextOfAboutItsSize) {
    JR_SKIP_UNDER_ASAN("large buffers come from operator new there, where it sees them");
    releaseFreeMemory();
    const uint8_t* first = nullptr;
    {
        Bytes a(6 * kMb);
        first = a.data();
    }
    EXPECT_TRUE(mapped(first)) << "the freed buffer is kept";
    EXPECT_GE(detail::spareBufferBytes(), 6 * kMb);
    {
        Bytes b(5 * kMb); // a little smaller: the kept one serves
        EXPECT_EQ(b.data(), first);
        Bytes c(6 * kMb); // the kept one is taken: a new one
        EXPECT_NE(c.data(), first);
    }
    {
        Bytes small(2 * kMb); // much smaller: not worth the kept ones
        EXPECT_NE(small.data(), first);
        Bytes large(12 * kMb); // larger than any kept
        EXPECT_NE(large.data(), first);
    }
    releaseFreeMemory();
    EXPECT_EQ(detail::spareBufferBytes(), 0u);
    EXPECT_FALSE(mapped(first)) << "released, the buffer is unmapped";
}

TEST(Buffers, ARunGivesItsBuffersBackHoweverItEnds) {
    TempDir dir;
    const std::vector<uint8_t> picture = cameraJpeg(2000, 1500);
    FakeChooser chooser;
    chooser.folder = dir.path().string();
    // A camera-sized picture, then a file that is no picture, which ends the run.
    writeBytes((dir.path() / "a.jpg").string(), picture);
    writeBytes((dir.path() / "b.jpg").string(), std::vector<uint8_t>(3 * kMb, 0x20));
    chooser.names = {"a.jpg", "b.jpg"};
    chooser.selected = {true, true};
    chooser.width = 800;
    chooser.height = 600;
    for (bool failing : {false, true}) {
        chooser.selected[1] = failing;
        FakeDialogs dialogs;
        for (unsigned workers : {1u, 2u}) {
            writeBytes((dir.path() / "a.jpg").string(), picture);
            if (failing)
                EXPECT_ANY_THROW(runChosen(chooser, dialogs, workers));
            else
                runChosen(chooser, dialogs, workers);
            EXPECT_EQ(detail::spareBufferBytes(), 0u)
                << (failing ? "after an error, " : "") << workers << " workers";
        }
    }
}

#ifndef _WIN32
// Under an address-space limit a new buffer that would not fit beside the kept ones is had by
// giving them back first.
TEST(Buffers, KeptBuffersMakeRoomUnderAMemoryLimit) {
    JR_SKIP_UNDER_ASAN("large buffers come from operator new there, where it sees them");
    const pid_t child = ::fork();
    if (child == 0) {
        releaseFreeMemory();
        { Bytes kept(200 * kMb); } // kept for reuse, still mapped
        if (detail::spareBufferBytes() < 200 * kMb)
            _exit(20);
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const std::size_t inUse = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Room for 250 MB more beside the 200 MB kept: 300 MB fit only once they are given back.
        const rlimit lim{inUse + 250 * kMb, inUse + 250 * kMb};
        if (::setrlimit(RLIMIT_AS, &lim) != 0)
            _exit(21);
        try {
            Bytes big(300 * kMb);
            big[0] = 1;
        } catch (...) {
            _exit(22);
        }
        _exit(detail::spareBufferBytes() == 0 ? 0 : 23);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "20: not kept, 21: no limit, 22: no room made, 23: kept ones not given back";
}
#endif
