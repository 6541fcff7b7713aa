// The batch run on several workers is, to the user, the run of one picture after another: the
// same files written with the same bytes in the same order, the same first error, links done
// one after the other, nothing waited on, and memory shared out instead of running short.
#include "base/errors.h"
#include "fakes.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

struct Chooser : FakeChooser {
    Chooser() { width = height = 120; }
};
using Dialogs = FakeDialogs;

// Pictures of different sizes and kinds, so that workers finish out of order.
std::vector<uint8_t> pictureNumber(int i) {
    tk::Fixture fixture;
    fixture.width = 160 + 97 * (i % 5);
    fixture.height = 120 + 61 * (i % 3);
    fixture.kind = i % 3 == 1 ? tk::Kind::Progressive : tk::Kind::Baseline;
    fixture.pixel = tk::cameraLike;
    return tk::makeJpeg(fixture);
}

// The file names that were renamed into place in the folder, in the order it happened.
class WriteOrder {
  public:
    explicit WriteOrder(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WriteOrder() { ::close(fd_); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[1 << 16];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const std::string name = e->len ? e->name : "";
                // A rename into place, or a write in place; never the hidden temporary file.
                if (!name.empty() && name[0] != '.')
                    out.push_back(name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

  private:
    int fd_;
};

class Parallel : public ::testing::Test {
  protected:
    // The same n pictures in two folders: one for a run of one worker, one for several.
    void make(int n) {
        for (Chooser* c : {&single, &many}) {
            c->folder = (c == &single ? one : two).path().string();
            c->names.clear();
            c->selected.clear();
            for (int i = 0; i < n; ++i) {
                c->names.push_back("p" + std::to_string(i) + ".jpg");
                c->selected.push_back(true);
                writeBytes(c->folder + "/" + c->names.back(), pictureNumber(i));
            }
        }
    }
    std::vector<uint8_t> bytes(const Chooser& c, int i) {
        return readBytes(c.folder + "/" + c.names.at(i));
    }

    TempDir one, two;
    Chooser single, many;
    Dialogs dialogs;
};

// One picture after another on its own is the reference for a run of any number of workers.
class ParallelWorkers : public Parallel, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ParallelWorkers, WriteTheSameFilesInTheSameOrderWithTheSameBytes) {
    make(12);
    single.selected[3] = many.selected[3] = false;
    single.selected[8] = many.selected[8] = false;
    for (int i = 0; i < 12; ++i)
        if (single.selected[i])
            resizePicture(single.folder + "/" + single.names[i], single.width, single.height);
    WriteOrder order(two.path());
    runChosen(many, dialogs, GetParam());
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(bytes(single, i), bytes(many, i)) << i;
        if (many.selected[i])
            expected.push_back(many.names[i]);
    }
    EXPECT_EQ(bytes(many, 3), pictureNumber(3));
    EXPECT_EQ(order.names(), expected);
    EXPECT_EQ(dialogs.shown.back(), "inform:Изменение размера завершено.");
}

INSTANTIATE_TEST_SUITE_P(Workers, ParallelWorkers, ::testing::Values(1u, 2u, 4u),
                         [](const auto& info) { return std::to_string(info.param); });

// The first error in list order ends the run with its own message: every picture before it is
// written, none after it, whatever the workers had already done.
struct ErrorRow {
    const char* name;
    int pictures;
    std::vector<int> bad;    // names that hold a PNG
    std::vector<int> absent; // names removed before the run
    int slow;                // a large picture, to keep a worker busy, or -1
    int firstError;
    const char* kind;
};

void PrintTo(const ErrorRow& row, std::ostream* os) {
    *os << row.name;
}

class ParallelErrors : public Parallel,
                       public ::testing::WithParamInterface<std::tuple<ErrorRow, unsigned>> {};

TEST_P(ParallelErrors, FirstInListOrderEndsTheRun) {
    const ErrorRow& r = std::get<0>(GetParam());
    make(r.pictures);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (int i : r.bad)
        writeBytes(many.folder + "/" + many.names[i], png);
    for (int i : r.absent)
        fs::remove(many.folder + "/" + many.names[i]);
    if (r.slow >= 0) {
        tk::Fixture big;
        big.width = 2400;
        big.height = 1800;
        big.kind = tk::Kind::Progressive;
        big.pixel = tk::cameraLike;
        writeBytes(many.folder + "/" + many.names[r.slow], tk::makeJpeg(big));
    }
    std::vector<std::vector<uint8_t>> before;
    for (int i = 0; i < r.pictures; ++i)
        before.push_back(bytes(many, i));

    const std::string path = many.folder + "/" + many.names[r.firstError];
    std::string kind, message;
    try {
        runChosen(many, dialogs, std::get<1>(GetParam()));
        FAIL() << "no error";
    } catch (const Exception& e) {
        kind = e.className();
        message = e.Message();
    }
    EXPECT_EQ(kind, r.kind);
    if (kind == "EJPEG") {
        EXPECT_EQ(message, "JPEG error #53");
    } else {
        EXPECT_EQ(message, "Cannot open file \"" + path + "\". No such file or directory");
    }
    EXPECT_EQ(dialogs.shown.size(), 1u) << "no completion box";
    for (int i = 0; i < r.pictures; ++i) {
        if (i == r.firstError || std::count(r.absent.begin(), r.absent.end(), i))
            continue;
        if (i < r.firstError)
            EXPECT_NE(bytes(many, i), before[i]) << i << " comes before the error: written";
        else
            EXPECT_EQ(bytes(many, i), before[i]) << i << " comes after the error: untouched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParallelErrors,
    ::testing::Combine(
        ::testing::Values(ErrorRow{"BadFirst", 6, {0}, {}, -1, 0, "EJPEG"},
                          ErrorRow{"BadThirdAndFifth", 8, {2, 4}, {}, -1, 2, "EJPEG"},
                          ErrorRow{"LaterErrorWhileEarlierIsSlow", 6, {}, {3}, 0, 3, "EFOpenError"},
                          ErrorRow{"TwoErrorsSlowBetween", 7, {5}, {2}, 1, 2, "EFOpenError"},
                          ErrorRow{"BadLast", 5, {4}, {}, 3, 4, "EJPEG"}),
        ::testing::Values(1u, 2u, 4u)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               std::to_string(std::get<1>(info.param)) + "Workers";
    });

// The run's threads that prepare pictures, by the name each gives itself.
int workerThreads() {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "jr-worker")
            ++count;
    }
    return count;
}

// Counts the workers when the first picture is written; they stay until the run ends.
struct CountingWatcher : jrtest::WaitingWatcher {
    int workers = -1;
    void changed() override {
        if (workers < 0)
            workers = workerThreads();
    }
};

// A run asks for a worker a processor, and a process held to a few (taskset, a container's
// cpuset) has only those: more would only take turns on them.
TEST_F(Parallel, WorkersAreTheProcessorsTheProcessMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            cpus.push_back(cpu);
    if (cpus.size() < 3)
        GTEST_SKIP() << "needs three processors to hold the run to fewer";
    make(6);
    // Threads take their affinity from the thread that starts them: the run's from this one.
    struct Row {
        std::size_t processors;
        int workers; // one processor is the writer alone
    };
    for (const Row row : {Row{1, 0}, Row{2, 2}}) {
        cpu_set_t few;
        CPU_ZERO(&few);
        for (std::size_t i = 0; i < row.processors; ++i)
            CPU_SET(cpus[i], &few);
        ASSERT_EQ(::sched_setaffinity(0, sizeof few, &few), 0);
        CountingWatcher watcher;
        runChosen(many, dialogs, watcher);
        ::sched_setaffinity(0, sizeof all, &all);
        EXPECT_EQ(watcher.workers, row.workers) << row.processors << " processors";
        make(6);
    }
}

// A symbolic link and its target, and two hard links, all selected: each file is resized once
// after the other, as one picture after another would do it.
TEST_F(Parallel, FileListedTwiceThroughLinksIsDoneOneAfterTheOther) {
    for (Chooser* c : {&single, &many}) {
        c->folder = (c == &single ? one : two).path().string();
        const std::string f = c->folder + "/";
        writeBytes(f + "a.jpg", pictureNumber(2));
        writeBytes(f + "c.jpg", pictureNumber(4));
        writeBytes(f + "e.jpg", pictureNumber(1));
        ASSERT_EQ(::symlink("a.jpg", (f + "b.jpg").c_str()), 0);
        ASSERT_EQ(::link((f + "c.jpg").c_str(), (f + "d.jpg").c_str()), 0);
        c->names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
        c->selected = {true, true, true, true, true};
        c->width = 150;
        c->height = 150;
    }
    runChosen(single, dialogs, 1);
    runChosen(many, dialogs, 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bytes(single, i), bytes(many, i)) << many.names[i];
    EXPECT_TRUE(fs::is_symlink(many.folder + "/b.jpg"));
}

// Reading ahead must not block: a selected name that is a pipe by the time it is read is an
// error when the run gets there, not a run waiting forever.
TEST_F(Parallel, PipeIsNotWaitedOn) {
    make(4);
    const std::string pipe = many.folder + "/" + many.names[2];
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const auto last = bytes(many, 3);
    try {
        runChosen(many, dialogs, 4);
        FAIL() << "no error";
    } catch (const EPictureError& e) {
        EXPECT_NE(e.Message().find("\"" + pipe + "\""), std::string::npos) << e.Message();
    }
    EXPECT_NE(bytes(many, 0), pictureNumber(0));
    EXPECT_NE(bytes(many, 1), pictureNumber(1));
    EXPECT_EQ(bytes(many, 3), last);
}

// Memory for one picture in flight, not two (each needs about 156 MB of the 260 MB): the
// workers share it out, and where it still runs short the run goes on one picture after
// another; every picture is written as such a run writes it.
TEST_F(Parallel, PicturesThatDoNotFitTogetherTakeTurns) {
    make(4);
    tk::Fixture fixture;
    fixture.width = 160;
    fixture.height = 120;
    fixture.pixel = tk::cameraLike;
    for (Chooser* c : {&single, &many}) {
        c->width = 8000; // 8000 x 6000: a 144 MB bitmap and 12 MB for the encoder's output
        c->height = 8000;
        for (const std::string& name : c->names)
            writeBytes(c->folder + "/" + name, tk::makeJpeg(fixture));
    }
    runChosen(single, dialogs, 1);
    const pid_t child = ::fork();
    if (child == 0) {
        // Threads share one malloc arena, so that the limit counts pictures, not arenas.
        ::mallopt(M_ARENA_MAX, 1);
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlim_t cap =
            pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (std::size_t{260} << 20);
        rlimit lim{cap, cap};
        if (::setrlimit(RLIMIT_AS, &lim) != 0)
            _exit(30);
        Dialogs d;
        try {
            runChosen(many, d, 4);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", e.className(), e.what());
            _exit(10);
        }
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10: the run ended in an error";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes(single, i), bytes(many, i)) << i;
}

// A picture changed, or gone, after a worker read it and before it is written: the run ends as
// a run one picture after another ends with the same change at that moment: the new content
// resized, or that run's error; never the old content over the new, never a file made anew.
struct ChangeRow {
    const char* name;
    // Applied to the folder as soon as picture 2 has been read whole; `folder` is its path.
    std::function<void(const std::string& folder)> change;
    int failsAt;           // the picture whose error ends the run, or -1
    const char* errorKind; // its kind
    bool folderGone;       // the folder's path names nothing, or another folder, afterwards
};

void PrintTo(const ChangeRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<uint8_t> changedContent() {
    tk::Fixture f;
    f.width = 300;
    f.height = 100;
    f.pixel = [](int x, int y) { return tk::Rgb{uint8_t(x), uint8_t(y), 200}; };
    return tk::makeJpeg(f);
}

class ChangedBeforeWritten : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(ChangedBeforeWritten, EndsAsARunOnePictureAfterAnother) {
    const ChangeRow& r = GetParam();
    TempDir root, reference;
    const std::string folder = (root.path() / "pictures").string();
    fs::create_directory(folder);
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> before;
    for (int i = 0; i < 5; ++i) {
        names.push_back("p" + std::to_string(i) + ".jpg");
        tk::Fixture f;
        // The first is large, so that the writer is still waiting for it when the change comes.
        f.width = i == 0 ? 2400 : 160 + 20 * i;
        f.height = i == 0 ? 1800 : 120;
        f.kind = i == 0 ? tk::Kind::Progressive : tk::Kind::Baseline;
        f.pixel = tk::cameraLike;
        before.push_back(tk::makeJpeg(f));
        writeBytes(folder + "/" + names[i], before.back());
    }
    // Picture 2 read whole: its second close, after the read of its start and the whole read.
    // Opens are watched too, so that the two closes are never merged into one event.
    const int fd = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    std::thread watcher([&] {
        int closes = 0;
        alignas(inotify_event) char buf[4096];
        pollfd p{fd, POLLIN, 0};
        while (closes < 2 && ::poll(&p, 1, 10000) > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            for (char* q = buf; n > 0 && q < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(q);
                if ((e->mask & IN_CLOSE_NOWRITE) && e->len && std::string(e->name) == "p2.jpg" &&
                    ++closes == 2)
                    r.change(folder);
                q += sizeof(inotify_event) + e->len;
            }
        }
    });
    Chooser chooser;
    chooser.folder = folder;
    chooser.names = names;
    chooser.selected.assign(5, true);
    Dialogs dialogs;
    std::string kind = "none", message;
    try {
        runChosen(chooser, dialogs, 4);
    } catch (const Exception& e) {
        kind = e.className();
        message = e.Message();
    }
    watcher.join();
    ::close(fd);

    // What a run one picture after another makes of each picture's content at its turn.
    auto resized = [&](const std::vector<uint8_t>& content) {
        const std::string copy = reference.file("r.jpg");
        writeBytes(copy, content);
        resizePicture(copy, chooser.width, chooser.height);
        return readBytes(copy);
    };
    if (r.failsAt < 0) {
        EXPECT_EQ(kind, "none") << message;
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(readBytes(folder + "/" + names[i]) ==
                        resized(i == 2 ? changedContent() : before[i]))
                << names[i];
        return;
    }
    EXPECT_EQ(kind, r.errorKind) << message;
    if (kind == "EFOpenError") {
        EXPECT_EQ(message, "Cannot open file \"" + folder + "/" + names[r.failsAt] +
                               "\". No such file or directory");
    }
    EXPECT_EQ(dialogs.shown.size(), 1u) << "no completion box";
    if (r.folderGone) {
        EXPECT_FALSE(fs::exists(folder + "/" + names[0])) << "no picture made anew";
        return;
    }
    for (int i = 0; i < 5; ++i) {
        const std::string path = folder + "/" + names[i];
        if (i < r.failsAt) {
            EXPECT_TRUE(readBytes(path) == resized(before[i])) << names[i];
        } else if (i > r.failsAt) {
            EXPECT_TRUE(readBytes(path) == before[i]) << names[i] << " untouched";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedBeforeWritten,
    ::testing::Values(
        ChangeRow{"Replaced",
                  [](const std::string& f) {
                      writeBytes(f + "/new.tmp", changedContent());
                      fs::rename(f + "/new.tmp", f + "/p2.jpg");
                  },
                  -1, "", false},
        ChangeRow{"Rewritten",
                  [](const std::string& f) { writeBytes(f + "/p2.jpg", changedContent()); }, -1, "",
                  false},
        ChangeRow{"Truncated", [](const std::string& f) { fs::resize_file(f + "/p2.jpg", 0); }, 2,
                  "EZeroDivide", false},
        ChangeRow{"Deleted", [](const std::string& f) { fs::remove(f + "/p2.jpg"); }, 2,
                  "EFOpenError", false},
        ChangeRow{"FolderRenamed", [](const std::string& f) { fs::rename(f, f + "-moved"); }, 0,
                  "EFOpenError", true},
        ChangeRow{"FolderRenamedAndMadeAgain",
                  [](const std::string& f) {
                      fs::rename(f, f + "-moved");
                      fs::create_directory(f);
                  },
                  0, "EFOpenError", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
