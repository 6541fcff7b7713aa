// Pictures that would exhaust the machine: a new size too large for the memory there is, and a
// file with endless scans. Each ends in an error with the picture unchanged, never in a kill.
#include "base/errors.h"
#include "base/freememory.h"
#include "fakes.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

std::vector<uint8_t> picture(tk::Kind kind) {
    tk::Fixture fixture;
    fixture.width = 400;
    fixture.height = 300;
    fixture.kind = kind;
    fixture.pixel = tk::cameraLike;
    return tk::makeJpeg(fixture);
}

// How the resize ended in a child process made small by `shrink`: the exit code tells the
// error kind (10 out of resources, 11 out of memory, 12 another error, 0 none), a signal a kill.
int resizeInSmallChild(const std::string& path, int32_t widthLimit,
                       const std::function<bool()>& shrink) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!shrink())
            _exit(30);
        try {
            resizePicture(path, widthLimit, 100000);
        } catch (const EOutOfResources& e) {
            _exit(std::string(e.what()) == "Out of system resources" ? 10 : 13);
        } catch (const EOutOfMemory& e) {
            _exit(std::string(e.what()) == "Out of memory" ? 11 : 13);
        } catch (...) {
            _exit(12);
        }
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A typo of 20000 on a progressive photo: a 900 MB bitmap would fit in the 1.2 GB left, the
// progressive encoder's 900 MB of coefficients on top of it would not.
TEST(Limits, TooLargeForTheAddressSpaceIsAnError) {
    TempDir dir;
    const std::string path = dir.file("p.jpg");
    const auto before = picture(tk::Kind::Progressive);
    writeBytes(path, before);
    const int status = resizeInSmallChild(path, 20000, [] {
        const rlim_t cap = addressSpaceInUse() + (std::size_t{1200} << 20);
        rlimit lim{cap, cap};
        return ::setrlimit(RLIMIT_AS, &lim) == 0 && availableMemory() < (std::size_t{1300} << 20);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10) << "10: out of resources; 11: out of memory; 0: none";
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(dir.names().size(), 1u);
}

// A memory-capped control group, where the kernel kills a process that touches more than the
// cap: the step must see the cap and refuse first. Needs the right to make a group (root).
class CgroupLimit {
  public:
    CgroupLimit(std::size_t bytes) {
        for (const char* root : {"/sys/fs/cgroup/memory", "/sys/fs/cgroup"}) {
            const std::string base = root;
            const bool v1 = base.size() > std::string("/sys/fs/cgroup").size();
            if (!v1 && !std::ifstream(base + "/cgroup.controllers"))
                continue;
            std::string pattern = base + "/jpgresize-test-XXXXXX";
            // mkdtemp's mode request is what the cgroup file system ignores anyway.
            if (!::mkdtemp(pattern.data()))
                continue;
            folder_ = pattern;
            std::ofstream(folder_ + (v1 ? "/memory.limit_in_bytes" : "/memory.max")) << bytes;
            std::ofstream(folder_ + (v1 ? "/memory.memsw.limit_in_bytes" : "/memory.swap.max"))
                << (v1 ? bytes : 0);
            return;
        }
    }
    ~CgroupLimit() {
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }
    bool made() const { return !folder_.empty(); }
    // Moves the calling process into the group.
    bool enter() const {
        std::ofstream procs(folder_ + "/cgroup.procs");
        procs << ::getpid() << std::flush;
        return bool(procs);
    }

  private:
    std::string folder_;
};

TEST(Limits, TooLargeForTheControlGroupIsAnError) {
    const CgroupLimit group(std::size_t{256} << 20);
    if (!group.made())
        GTEST_SKIP() << "no memory control group can be made here";
    TempDir dir;
    const std::string path = dir.file("p.jpg");
    const auto before = picture(tk::Kind::Baseline);
    writeBytes(path, before);
    // 12000 x 9000: a 324 MB bitmap, filled as soon as it is made.
    const int status = resizeInSmallChild(path, 12000, [&group] {
        return group.enter() && availableMemory() < (std::size_t{256} << 20);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10) << "10: out of resources; 30: no group; 0: no error";
    EXPECT_EQ(readBytes(path), before);
}

// The last scan of a progressive file repeated: a few kilobytes that would be decoded thousands
// of times over.
std::vector<uint8_t> withRepeatedLastScan(const std::vector<uint8_t>& jpeg, int copies) {
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            sos = i;
    const std::size_t eoi = jpeg.size() - 2;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + eoi);
    for (int c = 1; c < copies; ++c)
        out.insert(out.end(), jpeg.begin() + sos, jpeg.begin() + eoi);
    out.insert(out.end(), jpeg.begin() + eoi, jpeg.end());
    return out;
}

TEST(Limits, EndlessScansAreRefused) {
    TempDir dir;
    const std::string path = dir.file("scans.jpg");
    const auto crafted = withRepeatedLastScan(picture(tk::Kind::Progressive), 3000);
    writeBytes(path, crafted);
    try {
        resizePicture(path, 200, 600);
        FAIL() << "no error";
    } catch (const EPictureError& e) {
        EXPECT_NE(e.Message().find("\"" + path + "\""), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("500"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(readBytes(path), crafted);

    // A hundred repeats stay under the limit: such a file still resizes.
    const auto many = withRepeatedLastScan(picture(tk::Kind::Progressive), 100);
    writeBytes(path, many);
    resizePicture(path, 200, 600);
    EXPECT_EQ(tk::decodeRgb(readBytes(path)).width, 200);
}

// The limit counts the scans as they are read: a file whose 600th scan is damaged stops at the
// 501st with the limit's error, before the damage is reached.
TEST(Limits, ScanLimitStopsBeforeALaterScanIsRead) {
    TempDir dir;
    const std::string path = dir.file("scans.jpg");
    auto crafted = withRepeatedLastScan(picture(tk::Kind::Progressive), 3000);
    int seen = 0;
    for (std::size_t i = 2; i + 5 < crafted.size(); ++i) {
        if (crafted[i] == 0xFF && crafted[i + 1] == 0xDA && ++seen == 600) {
            crafted[i + 5] = 99; // a component the frame does not have: a fatal error
            break;
        }
    }
    ASSERT_EQ(seen, 600);
    writeBytes(path, crafted);
    try {
        resizePicture(path, 200, 600);
        FAIL() << "no error";
    } catch (const EPictureError& e) {
        EXPECT_NE(e.Message().find("500"), std::string::npos) << e.Message();
    } catch (const Exception& e) {
        FAIL() << "the damaged scan was read: " << e.className() << " " << e.Message();
    }
    EXPECT_EQ(readBytes(path), crafted);
}

// A batch under a memory limit in which one worker fits: every number of workers finishes, with
// the bytes of one worker, and is never killed. The program's own allocator settings are what is
// tested: the test sets none.
struct MemoryRow {
    const char* name;
    unsigned workers;
    int big, small;          // pictures of each kind
    int bigWidth, bigHeight; // the big ones' size
    bool progressive;        // the big ones are progressive
    std::size_t limitMb;     // the limit on what the run may add
};

void PrintTo(const MemoryRow& row, std::ostream* os) {
    *os << row.name;
}

// One big camera picture per size and kind, made once for the whole test program.
const std::vector<uint8_t>& bigPicture(int width, int height, bool progressive) {
    static std::map<std::tuple<int, int, bool>, std::vector<uint8_t>> made;
    auto& bytes = made[{width, height, progressive}];
    if (bytes.empty()) {
        TempDir dir;
        tk::writeLargeJpeg(dir.file("big.jpg"), width, height, 100, progressive);
        bytes = readBytes(dir.file("big.jpg"));
    }
    return bytes;
}

enum class Limit { ControlGroup, AddressSpace };

class MemoryLimit : public ::testing::TestWithParam<std::tuple<MemoryRow, Limit>> {
  protected:
    // Runs the batch in a child under the limit; returns its wait status (exit 0: finished,
    // 10: an error, 30: no limit could be set).
    int runUnder(const jrtest::FakeChooser& chooser, unsigned workers, const MemoryRow& r,
                 Limit limit, const CgroupLimit* group) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (limit == Limit::ControlGroup) {
                if (!group->enter())
                    _exit(30);
            } else {
                const rlim_t cap = addressSpaceInUse() + (r.limitMb << 20);
                rlimit lim{cap, cap};
                if (::setrlimit(RLIMIT_AS, &lim) != 0)
                    _exit(30);
            }
            jrtest::FakeDialogs dialogs;
            try {
                runChosen(chooser, dialogs, workers);
            } catch (const Exception& e) {
                std::fprintf(stderr, "%s: %s\n", e.className(), e.what());
                _exit(10);
            }
            _exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }
};

TEST_P(MemoryLimit, EveryWorkerCountFinishesWhereOneWorkerFits) {
    const auto& [r, limit] = GetParam();
    std::unique_ptr<CgroupLimit> group;
    if (limit == Limit::ControlGroup) {
        JR_SKIP_UNDER_ASAN("its shadow memory and quarantine do not fit in the group's limit");
        if (jrtest::kUnderThreadSanitizer)
            GTEST_SKIP() << "not under ThreadSanitizer: its shadow memory does not fit in the "
                            "group's limit";
        group = std::make_unique<CgroupLimit>(r.limitMb << 20);
        if (!group->made())
            GTEST_SKIP() << "no memory control group can be made here";
    }
    TempDir one, many;
    jrtest::FakeChooser single, several;
    for (auto [c, dir] : {std::pair{&single, &one}, std::pair{&several, &many}}) {
        c->folder = dir->path().string();
        c->width = 800;
        c->height = 600;
        for (int i = 0; i < r.big + r.small; ++i) {
            c->names.push_back("p" + std::to_string(i) + ".jpg");
            c->selected.push_back(true);
            // Big and small pictures in turn, the big ones first.
            const bool big = i % 2 == 0 ? i / 2 < r.big : (r.small <= i / 2);
            writeBytes(c->folder + "/" + c->names.back(),
                       big ? bigPicture(r.bigWidth, r.bigHeight, r.progressive)
                           : picture(tk::Kind::Baseline));
        }
    }
    const int alone = runUnder(single, 1, r, limit, group.get());
    ASSERT_TRUE(WIFEXITED(alone) && WEXITSTATUS(alone) == 0)
        << "the row is wrong: one worker does not fit (status " << alone << ")";
    const int status = runUnder(several, r.workers, r, limit, group.get());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10: the run ended in an error";
    for (std::size_t i = 0; i < single.names.size(); ++i)
        EXPECT_TRUE(readBytes(single.folder + "/" + single.names[i]) ==
                    readBytes(several.folder + "/" + several.names[i]))
            << single.names[i];
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryLimit,
    ::testing::Combine(::testing::Values(
                           // 10 MB files that eight workers would each hold at once.
                           MemoryRow{"EightCameraPictures", 8, 8, 0, 4000, 3000, false, 90},
                           MemoryRow{"ThreeLargeAndFourSmall", 2, 3, 4, 8000, 6000, false, 100},
                           // Whole-picture coefficients of 72 MB each, from the allocator's pools.
                           MemoryRow{"ThreeProgressiveAndFourSmall", 2, 3, 4, 6000, 4000, true,
                                     150}),
                       ::testing::Values(Limit::ControlGroup, Limit::AddressSpace)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Limit::ControlGroup ? "_ControlGroup" : "_AddressSpace");
    });

} // namespace
