// Large buffers: one freed is kept for the next picture of about its size, and every one kept
// goes back to the system at the end of a run, also one that ends in an error, and when a new
// buffer would not fit beside them. Whether memory is mapped is asked of the system itself.
#include "base/bytes.h"
#include "base/freememory.h"
#include "fakes.h"
#include "pictures.h"
#include "run/batch.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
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

} // namespace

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
