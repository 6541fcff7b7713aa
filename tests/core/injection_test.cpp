// Write-back with real system calls failing underneath: every call of both paths in turn, and a
// second failure while the old bytes go back. The picture ends either as it was, with the error
// raised, or as its whole new content; no temporary file is left.
#include "base/errors.h"
#include "callorder.h"
#include "files/recovery.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// Runs the probe with the arguments and the rules in force, and extra environment entries;
// returns what it printed.
std::string runProbe(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& rules, const std::string& log,
                     const std::vector<std::string>& extraEnv = {},
                     const std::string& preload = JR_FAIL_SHIM) {
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("LD_PRELOAD=" + preload);
    env.push_back("JR_FAIL_DIR=" + dir.path().string());
    env.push_back("JR_FAIL_RULES=" + rules);
    env.push_back("JR_FAIL_LOG=" + log);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = args;
    std::vector<char*> argv = {const_cast<char*>(JR_INJECT_PROBE)};
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(JR_INJECT_PROBE, argv.data(), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        printed.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "probe ended with status " + std::to_string(status);
    return printed;
}

// The lines of a log the shim wrote.
std::vector<std::string> logLines(const std::string& log) {
    const auto raw = readBytes(log);
    std::istringstream in(std::string(raw.begin(), raw.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::set<std::string> firedRules(const std::string& log) {
    const std::vector<std::string> lines = logLines(log);
    ::unlink(log.c_str());
    return std::set<std::string>(lines.begin(), lines.end());
}

int errnoOf(const std::string& action) {
    return action == "EIO"       ? EIO
           : action == "ENOSPC"  ? ENOSPC
           : action == "ENOTSUP" ? ENOTSUP
                                 : EPERM;
}

// The write-back paths, chosen by making the calls that decide between them fail for real.
struct WritePath {
    const char* name;
    const char* rules;
    std::vector<std::string> kinds; // every kind of call this path makes on the picture's folder
};

const WritePath kPaths[] = {
    {"Rename", "", {"open", "mkstemp", "write", "fsync", "fchmod", "close", "rename"}},
    {"InPlaceNoTemporaryFile",
     "mkstemp:1:EACCES",
     {"open", "write", "fsync", "close", "fallocate", "ftruncate"}},
    {"InPlaceRenameRefused",
     "rename:1:EBUSY",
     {"open", "mkstemp", "write", "fsync", "fchmod", "close", "fallocate", "ftruncate"}},
};

class Injection : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::Fixture fixture;
        fixture.width = 64;
        fixture.height = 48;
        fixture.pixel = tk::cameraLike;
        old_ = tk::makeJpeg(fixture);
        picture_ = dir_.file("p.jpg");
        log_ = logDir_.file("fired");
        // What each limit writes when nothing fails: a smaller file, and a larger one.
        for (int width : {32, 200}) {
            const std::string copy = reference_.file(std::to_string(width) + ".jpg");
            writeBytes(copy, old_);
            resizePicture(copy, width, 10000);
            fresh_[width] = readBytes(copy);
        }
        ASSERT_LT(fresh_[32].size(), old_.size());
        ASSERT_GT(fresh_[200].size(), old_.size());
    }

    // One run from the old picture; checks the outcome and returns the rules that fired.
    std::set<std::string> runOnce(int width, const std::string& rules, const std::string& kind,
                                  const std::string& action, const std::string& label) {
        writeBytes(picture_, old_);
        const std::string out =
            runProbe(dir_, {picture_, std::to_string(width)}, rules, log_, cacheEnv());
        const auto bytes = readBytes(picture_);
        SCOPED_TRACE(label + " [" + rules + "] -> " + out);
        EXPECT_EQ(dir_.names(), std::vector<std::string>{"p.jpg"}) << "no temporary file is left";
        EXPECT_EQ(copies(), 0u) << "no copy of the picture is left";
        if (out == "ok") {
            EXPECT_TRUE(bytes == fresh_[width]) << "success means the whole new picture";
        } else {
            EXPECT_TRUE(bytes == old_) << "an error leaves the old picture, byte for byte";
            const std::string text = systemErrorText(errnoOf(action));
            const std::set<std::string> allowed = {
                "EWriteError|Stream write error",
                "EFOpenError|Cannot open file \"" + picture_ + "\". " + text,
                "EFCreateError|Cannot create file \"" + picture_ + "\". " + text};
            EXPECT_TRUE(allowed.count(out)) << "unexpected error";
            if (kind == "write" || kind == "fsync" || kind == "fallocate" || kind == "ftruncate") {
                EXPECT_EQ(out, "EWriteError|Stream write error");
            }
        }
        // A short write is no failure: the writer goes on; a file system that keeps no modes
        // is no reason to refuse.
        if (action == "short" || (kind == "fchmod" && action != "EIO" && action != "ENOSPC")) {
            EXPECT_EQ(out, "ok");
        }
        lastOutcome_ = out == "ok" ? "new" : "old+" + out.substr(0, out.find('|'));
        return firedRules(log_);
    }

    std::string lastOutcome_;

    // The probes' cache folder, where the in-place path keeps its copy of the picture.
    std::vector<std::string> cacheEnv() const {
        return {"XDG_CACHE_HOME=" + cache_.path().string()};
    }
    // The next start's recovery, in this process, over the probes' cache folder.
    void startUpOverTheCache() const {
        const char* saved = std::getenv("XDG_CACHE_HOME");
        const std::string restore = saved ? saved : "";
        ::setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1);
        recoverInterruptedWrites();
        if (saved)
            ::setenv("XDG_CACHE_HOME", restore.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
    std::size_t copies() const {
        const fs::path folder = cache_.path() / "jpgresize";
        return fs::exists(folder) ? static_cast<std::size_t>(std::distance(
                                        fs::directory_iterator(folder), fs::directory_iterator{}))
                                  : 0u;
    }

    TempDir dir_, logDir_, reference_, cache_;
    std::vector<uint8_t> old_;
    std::map<int, std::vector<uint8_t>> fresh_;
    std::string picture_, log_;
};

TEST_F(Injection, EveryCallOfBothPathsFailsInTurn) {
    int runs = 0;
    for (const WritePath& path : kPaths) {
        for (const std::string& kind : path.kinds) {
            std::vector<std::string> actions = {"EIO", "ENOSPC"};
            if (kind == "write")
                actions.push_back("short");
            if (kind == "fchmod")
                actions.insert(actions.end(), {"ENOTSUP", "EPERM"});
            for (const std::string& action : actions) {
                bool firedOnce = false;
                std::map<std::string, int> outcomes; // for the log: how the runs ended
                for (int width : {32, 200}) {
                    for (int nth = 1; nth <= 20; ++nth) {
                        const std::string rule = kind + ":" + std::to_string(nth) + ":" + action;
                        const std::string rules =
                            std::string(path.rules) + (*path.rules ? "," : "") + rule;
                        const auto fired =
                            runOnce(width, rules, kind, action,
                                    std::string(path.name) + " width " + std::to_string(width));
                        // A run that failed early may end before the choice of path, and a
                        // failing temporary file chooses the path itself.
                        if (*path.rules && fired.count(rule) && kind != "mkstemp" &&
                            readBytes(picture_) != old_) {
                            EXPECT_TRUE(fired.count(path.rules))
                                << rules << ": the path was not taken";
                        }
                        ++runs;
                        if (!fired.count(rule))
                            break; // the path makes fewer calls of this kind
                        firedOnce = true;
                        ++outcomes[lastOutcome_];
                    }
                }
                std::string summary;
                for (const auto& [outcome, count] : outcomes)
                    summary += " " + outcome + " x" + std::to_string(count);
                std::printf("%-24s %-10s %-8s%s\n", path.name, kind.c_str(), action.c_str(),
                            summary.c_str());
                EXPECT_TRUE(firedOnce) << path.name << " makes no " << kind << " call";
            }
        }
    }
    std::printf("%d runs\n", runs);
}

// On the in-place path the old bytes go back after a failure; a second failure while they do
// must not lose them either.
TEST_F(Injection, SecondFailureWhileTheOldBytesGoBack) {
    // Per path, pairs of failures numbered by its calls: the first hits the in-place write, its
    // truncation or its flush, the second the putting back of the old bytes.
    struct Case {
        const char* path;
        std::vector<std::string> pairs;
    };
    const Case cases[] = {
        {"mkstemp:1:EACCES",
         {"write:1:EIO,write:2:EIO", "write:1:ENOSPC,write:2:short", "fsync:1:EIO,fsync:2:EIO",
          "ftruncate:1:EIO,write:2:EIO", "write:1:ENOSPC,ftruncate:1:EIO",
          "fsync:1:EIO,write:2:ENOSPC"}},
        // Here the temporary file took the first write and flush.
        {"rename:1:EBUSY",
         {"write:2:EIO,write:3:EIO", "write:2:ENOSPC,write:3:short", "fsync:2:EIO,fsync:3:EIO",
          "ftruncate:1:EIO,write:3:EIO", "write:2:ENOSPC,ftruncate:1:EIO",
          "fsync:2:EIO,write:3:ENOSPC"}},
    };
    for (const Case& c : cases) {
        for (const std::string& pair : c.pairs) {
            const std::string rules = std::string(c.path) + "," + pair;
            const auto fired = runOnce(32, rules, "write", "EIO", c.path);
            EXPECT_EQ(readBytes(picture_), old_) << rules;
            const auto comma = pair.find(',');
            EXPECT_TRUE(fired.count(c.path) && fired.count(pair.substr(0, comma)) &&
                        fired.count(pair.substr(comma + 1)))
                << rules << ": every failure must have happened";
        }
    }
}

// The new bytes reach the disk before they take the picture's place: on the rename path the
// temporary file is flushed after its last write and before the rename, and the folder after
// it; in place, the flush comes after the last write and the last cut, and nothing after it.
TEST_F(Injection, NewBytesAreFlushedBeforeTheyReplaceThePicture) {
    const std::string traceLog = logDir_.file("trace");
    for (const WritePath& path : kPaths) {
        for (int width : {32, 200}) {
            SCOPED_TRACE(std::string(path.name) + " width " + std::to_string(width));
            writeBytes(picture_, old_);
            ::unlink(traceLog.c_str());
            const std::string out = runProbe(dir_, {picture_, std::to_string(width)}, path.rules,
                                             log_, {"JR_TRACE_LOG=" + traceLog, cacheEnv()[0]});
            ASSERT_EQ(out, "ok");
            EXPECT_TRUE(readBytes(picture_) == fresh_[width]);
            firedRules(log_);
            const std::vector<std::string> calls = logLines(traceLog);
            const std::string rules = path.rules;
            expectFlushedBeforeReplaced(
                calls, {"open", "write", "fsync", "rename", "ftruncate", "fallocate", "fsync-dir"},
                rules.substr(0, rules.find(':')), 1, width == 32);
        }
    }
}

// On both in-place paths the copy of the old bytes is on the disk before the picture's first
// byte changes: its bytes flushed before it takes its name, and its folder flushed after that
// and before the picture is touched. A power cut, not a kill, is what punishes another order.
TEST_F(Injection, CopyIsOnTheDiskBeforeThePictureChanges) {
    TempDir root; // the picture's folder and the cache folder, both traced
    const fs::path pics = root.path() / "pics", cache = root.path() / "cache";
    fs::create_directories(pics);
    fs::create_directories(cache);
    const std::string picture = (pics / "p.jpg").string(), traceLog = logDir_.file("trace");
    for (const char* refused : {"mkstemp:1:EACCES", "rename:1:EBUSY"}) {
        SCOPED_TRACE(refused);
        writeBytes(picture, old_);
        ::unlink(traceLog.c_str());
        const std::string out =
            runProbe(root, {picture, "32"}, refused, log_,
                     {"JR_TRACE_LOG=" + traceLog, "XDG_CACHE_HOME=" + cache.string()});
        ASSERT_EQ(out, "ok");
        ASSERT_TRUE(readBytes(picture) == fresh_[32]);
        firedRules(log_);
        const std::vector<std::string> calls = logLines(traceLog);
        std::string sequence;
        for (const auto& c : calls)
            sequence += c + " ";
        SCOPED_TRACE("calls: " + sequence);
        auto next = [&](const std::string& kind, std::size_t from) {
            for (std::size_t i = from; i < calls.size(); ++i)
                if (calls[i] == kind)
                    return i;
            return calls.size();
        };
        // The refused call, then the copy: written, flushed, named, its folder flushed.
        const std::string kind = std::string(refused).substr(0, std::string(refused).find(':'));
        const std::size_t start = next(kind, 0);
        ASSERT_LT(start, calls.size());
        const std::size_t named = next("rename", start + 1);
        ASSERT_LT(named, calls.size()) << "the copy takes its name by a rename";
        std::size_t lastWrite = calls.size();
        for (std::size_t i = start; i < named; ++i)
            if (calls[i] == "write")
                lastWrite = i;
        ASSERT_LT(lastWrite, named) << "the copy is written before it is named";
        EXPECT_LT(next("fsync", lastWrite), named) << "the copy's bytes are flushed first";
        const std::size_t changed = std::min(next("fallocate", named), next("write", named));
        ASSERT_LT(changed, calls.size()) << "the picture is written in place";
        EXPECT_LT(next("fsync-dir", named), changed)
            << "the copy's name is on the disk before the picture changes";
    }
}

// Memory that the estimate did not foresee runs out beside another worker's picture: the first
// large mapping fails for real. The run goes on one picture after another and writes what a
// run of one worker writes.
TEST_F(Injection, OutOfMemoryBesideAnotherPictureIsTriedAgainAlone) {
    JR_SKIP_UNDER_ASAN("large buffers come from operator new there: no mapping of the core's "
                       "is there to fail");
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};
    const std::string copy = reference_.file("big.jpg");
    writeBytes(copy, old_);
    // 64 x 48 at 4000 wide: a 36 MB bitmap, far above the mapping that is made to fail.
    resizePicture(copy, 4000, 100000);
    const std::vector<uint8_t> expected = readBytes(copy);
    std::vector<std::string> args = {"--batch", "2", "4000", dir_.path().string()};
    for (const std::string& name : names) {
        writeBytes(dir_.file(name), old_);
        args.push_back(name);
    }
    const std::string traceLog = logDir_.file("trace");
    ::unlink(traceLog.c_str());
    const std::string out =
        runProbe(dir_, args, "mmap:1:ENOMEM", log_, {cacheEnv()[0], "JR_TRACE_LOG=" + traceLog});
    EXPECT_EQ(out, "ok");
    EXPECT_TRUE(firedRules(log_).count("mmap:1:ENOMEM")) << "the mapping did fail";
    for (const std::string& name : names)
        EXPECT_TRUE(readBytes(dir_.file(name)) == expected) << name;
    // The picture is tried again on the run's own thread, the writer, and the workers go on
    // after it: the rest of the run is not one picture after another for good.
    std::vector<std::string> maps;
    for (const std::string& line : logLines(traceLog))
        if (line.rfind("mmap", 0) == 0)
            maps.push_back(line);
    ASSERT_FALSE(maps.empty()) << "no large mapping was made: the fault could not be made";
    const auto alone = std::find(maps.begin() + 1, maps.end(), "mmap-writer");
    ASSERT_NE(alone, maps.end()) << "not tried again alone";
    EXPECT_NE(std::find(alone, maps.end(), "mmap-worker"), maps.end())
        << "no worker took a picture after the one tried alone";
}

// A picture that meets too little memory beside what the run keeps for the next picture is
// tried again once that is handed back, and the run ends with the bytes of a clean run. In a run
// of the writer alone, the second picture's bitmap is larger than the buffer the first left kept:
// its mapping fails, and fails again once the kept buffers are dropped, and succeeds only after
// the run has handed back what it keeps. In a run of four workers, a mapping made beside the
// others' fails, and the picture is made again by the writer alone.
TEST_F(Injection, OutOfMemoryBesideWhatTheRunKeptIsTriedAgain) {
    JR_SKIP_UNDER_ASAN("large buffers come from operator new there: no mapping of the core's "
                       "is there to fail");
    // 64 x 48, 64 x 64 and 64 x 32 at 4000 wide: bitmaps of 36, 48 and 24 MB, each far above the
    // mappings that are made to fail.
    const std::vector<std::pair<int, int>> sizes = {{64, 48}, {64, 64}, {64, 32}};
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> originals, expected;
    for (const auto& [w, h] : sizes) {
        tk::Fixture fixture;
        fixture.width = w;
        fixture.height = h;
        fixture.pixel = tk::cameraLike;
        originals.push_back(tk::makeJpeg(fixture));
        const std::string copy = reference_.file("clean.jpg");
        writeBytes(copy, originals.back());
        resizePicture(copy, 4000, 100000);
        expected.push_back(readBytes(copy));
        names.push_back("p" + std::to_string(names.size()) + ".jpg");
    }
    const std::pair<int, const char*> rows[] = {{1, "mmap:2:ENOMEM,mmap:3:ENOMEM"},
                                                {4, "mmap:2:ENOMEM"}};
    for (const auto& [workers, rules] : rows) {
        SCOPED_TRACE(std::to_string(workers) + " workers, " + rules);
        std::vector<std::string> args = {"--batch", std::to_string(workers), "4000",
                                         dir_.path().string()};
        for (std::size_t i = 0; i < names.size(); ++i) {
            writeBytes(dir_.file(names[i]), originals[i]);
            args.push_back(names[i]);
        }
        const std::string traceLog = logDir_.file("trace");
        ::unlink(traceLog.c_str());
        const std::string out =
            runProbe(dir_, args, rules, log_, {cacheEnv()[0], "JR_TRACE_LOG=" + traceLog});
        EXPECT_EQ(out, "ok");
        const std::set<std::string> fired = firedRules(log_);
        for (const char* rule : {"mmap:2:ENOMEM", "mmap:3:ENOMEM"})
            if (std::strstr(rules, rule)) {
                EXPECT_TRUE(fired.count(rule)) << rule << ": the mapping did fail";
            }
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(readBytes(dir_.file(names[i])) == expected[i]) << names[i];
        // Tried again by the writer, after the failures.
        const std::size_t failed = fired.size();
        std::vector<std::string> maps;
        for (const std::string& line : logLines(traceLog))
            if (line.rfind("mmap", 0) == 0)
                maps.push_back(line);
        ASSERT_GT(maps.size(), failed + 1)
            << "no mapping after the failed ones: nothing was tried again";
        EXPECT_NE(
            std::find(maps.begin() + static_cast<long>(failed) + 1, maps.end(), "mmap-writer"),
            maps.end())
            << "not tried again by the writer";
    }
}

// The workers prepare at most four rounds of pictures ahead of the last one written, a round
// being a picture for each worker and one for the writer, so that a slow writer never has a long
// run's every picture in memory at once. With the writer held at the gate in its first picture's
// write, the pictures of those rounds are all read and none after them; let go, the run writes
// every picture.
TEST_F(Injection, WorkersPrepareAtMostFourRoundsAhead) {
    constexpr int kPictures = 40;
    std::vector<std::string> names;
    for (int i = 0; i < kPictures; ++i)
        names.push_back("p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
    for (const int workers : {2, 3, 5}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::size_t ahead = 4 * (static_cast<std::size_t>(workers) + 1);
        std::vector<std::string> args = {"--batch", std::to_string(workers), "32",
                                         dir_.path().string()};
        for (const std::string& name : names) {
            writeBytes(dir_.file(name), old_);
            args.push_back(name);
        }
        const std::string gate = logDir_.file("gate");
        const std::string opens = logDir_.file("opens");
        writeBytes(gate, {'0'});
        ::unlink(opens.c_str());
        std::string out;
        std::thread run([&] {
            out = runProbe(dir_, args, "", log_,
                           {cacheEnv()[0], "JR_WRITE_GATE=" + gate, "JR_OPEN_LOG=" + opens});
        });
        auto readSoFar = [&] {
            const std::vector<std::string> lines = logLines(opens);
            return std::set<std::string>(lines.begin(), lines.end());
        };
        // Those rounds' pictures are read within a bound, and a while later still no other.
        std::set<std::string> read;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((read = readSoFar()).size() < ahead && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        read = readSoFar();
        writeBytes(gate, {'9', '9', '9', '9'});
        run.join();
        EXPECT_EQ(read, std::set<std::string>(names.begin(), names.begin() + ahead))
            << "the pictures read while the writer was held at its first";
        EXPECT_EQ(out, "ok");
        for (const std::string& name : names)
            EXPECT_TRUE(readBytes(dir_.file(name)) == fresh_[32]) << name;
    }
}

// Killed at fixed points of the in-place write, with the writes made small so that there are
// many of them: the next start puts the picture back from its copy, so that it is its old bytes
// or its whole new content, and no copy is left.
TEST_F(Injection, KillDuringTheInPlaceWriteIsUndoneAtTheNextStart) {
    const std::vector<std::string> points = {"fallocate:1", "write:1",     "write:2", "write:4",
                                             "write:9",     "ftruncate:1", "fsync:1"};
    int cut = 0;
    for (const char* refused : {"mkstemp:1:EACCES", "rename:1:EBUSY"}) {
        for (int width : {32, 200}) {
            for (const std::string& point : points) {
                // On the second path the temporary file took the first writes and flush.
                std::string at = point;
                if (std::string(refused).rfind("rename", 0) == 0) {
                    const std::string kind = point.substr(0, point.find(':'));
                    const int nth = std::stoi(point.substr(point.find(':') + 1));
                    const int before = kind == "write"   ? int((fresh_[width].size() + 255) / 256)
                                       : kind == "fsync" ? 1
                                                         : 0;
                    at = kind + ":" + std::to_string(nth + before);
                }
                const std::string rules = std::string(refused) + "," + at + ":kill";
                SCOPED_TRACE(rules + " width " + std::to_string(width));
                writeBytes(picture_, old_);
                const std::string out = runProbe(dir_, {picture_, std::to_string(width)}, rules,
                                                 log_, {cacheEnv()[0], "JR_WRITE_CHUNK=256"});
                const bool killed = firedRules(log_).count(at + ":kill") > 0;
                if (!killed) {
                    EXPECT_EQ(out, "ok"); // the write makes fewer such calls
                    continue;
                }
                EXPECT_NE(out, "ok");
                const auto left = readBytes(picture_);
                cut += left != old_ && left != fresh_[width];
                if (point == "fallocate:1" || point == "write:1") {
                    // Nothing written yet: the room reserved shows no zeros past the old end.
                    EXPECT_TRUE(left == old_) << "changed before the first write";
                }
                ASSERT_EQ(copies(), 1u) << "the copy outlives the kill";
                startUpOverTheCache();
                const auto after = readBytes(picture_);
                EXPECT_TRUE(after == old_ || after == fresh_[width]) << "neither old nor new";
                EXPECT_EQ(copies(), 0u) << "the copy is gone";
                EXPECT_EQ(dir_.names(), std::vector<std::string>{"p.jpg"});
            }
        }
    }
    EXPECT_GT(cut, 0) << "no kill left a cut picture: the test shows nothing";
}

// The workers make each picture's temporary file beside it while the writer is busy: a failing
// call there is met again by the writer, in list order. One that passes on a worker leaves a run
// that writes every picture; one that lasts ends the run at the first picture, whichever thread
// met it first, with every picture as it was. A run whose record of its temporary files cannot
// be made writes every picture all the same. Nothing is left beside the pictures. The writer is
// held at the gate in its first picture's write until the rule has fired, so that the workers
// make the later pictures' files.
TEST_F(Injection, FailureWhilePreparingIsMetAgainInListOrder) {
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    struct Row {
        std::string rules;
        std::string error; // the run's error, empty when every picture is written
        bool recordImpossible = false;
    };
    const std::string text = systemErrorText(EIO);
    const std::vector<Row> rows = {
        {"mkstemp:1:EIO:worker", ""},
        {"write:1:ENOSPC:worker", ""},
        {"fsync:1:EIO:worker", ""},
        {"fchmod:1:EIO:worker", ""},
        {"mkstemp:*:EIO",
         "EFCreateError|Cannot create file \"" + dir_.file("a.jpg") + "\". " + text},
        {"write:*:EIO", "EWriteError|Stream write error"},
        {"fsync:*:EIO", "EWriteError|Stream write error"},
        {"fchmod:*:EIO", "EWriteError|Stream write error"},
        {"", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rules.empty() ? "no record" : row.rules);
        std::vector<std::string> args = {"--batch", "3", "32", dir_.path().string()};
        for (const std::string& name : names) {
            writeBytes(dir_.file(name), old_);
            args.push_back(name);
        }
        std::vector<std::string> env = cacheEnv();
        if (row.recordImpossible) {
            // The user's folder for it is a file: nothing can be made inside.
            const std::string blocked = logDir_.file("blocked");
            writeBytes(blocked, {'x'});
            env = {"XDG_CACHE_HOME=" + blocked};
        }
        const std::string gate = logDir_.file("gate");
        writeBytes(gate, {'0'});
        env.push_back("JR_WRITE_GATE=" + gate);
        std::string out;
        std::thread run([&] { out = runProbe(dir_, args, row.rules, log_, env); });
        bool fired = row.rules.empty();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fired && std::chrono::steady_clock::now() < end) {
            fired = !logLines(log_).empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        writeBytes(gate, {'9', '9'});
        run.join();
        ::unlink(log_.c_str());
        EXPECT_TRUE(fired) << "the rule never fired: the row shows nothing";
        EXPECT_EQ(out, row.error.empty() ? "ok" : row.error);
        for (const std::string& name : names)
            EXPECT_TRUE(readBytes(dir_.file(name)) == (row.error.empty() ? fresh_[32] : old_))
                << name;
        std::vector<std::string> left = dir_.names();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, names) << "nothing temporary is left";
        EXPECT_EQ(copies(), 0u) << "no copy, and no record of the run, is left";
    }
}

// The old picture is held open across the rename of a prepared one, so that the rename does not
// free its blocks on the writer. A file system that will not replace a file held open (a share)
// refuses that rename: it is tried once more with the old file let go, and the in-place path
// comes only when that is refused too. The writer is held in its first picture's write until
// the second picture's file is made, so that a worker makes it.
TEST_F(Injection, RenameRefusedWhileTheOldFileIsHeldIsTriedWithoutIt) {
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg"};
    struct Row {
        const char* rules;
        int renames;  // into place, and refused
        bool inPlace; // the second picture
    } rows[] = {{"rename:2:EBUSY", 4, false}, {"rename:2:EBUSY,rename:3:EBUSY", 4, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rules);
        std::vector<std::string> args = {"--batch", "2", "32", dir_.path().string()};
        for (const std::string& name : names) {
            writeBytes(dir_.file(name), old_);
            args.push_back(name);
        }
        const std::string gate = logDir_.file("gate"), trace = logDir_.file("trace");
        writeBytes(gate, {'0'});
        ::unlink(trace.c_str());
        std::string out;
        std::thread run([&] {
            out = runProbe(dir_, args, row.rules, log_,
                           {cacheEnv()[0], "JR_WRITE_GATE=" + gate, "JR_TRACE_LOG=" + trace});
        });
        // The writer's own temporary file for a.jpg, and a worker's for b.jpg at least.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (dir_.names().size() < names.size() + 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::size_t seen = dir_.names().size();
        writeBytes(gate, {'9', '9'});
        run.join();
        EXPECT_GE(seen, names.size() + 2) << "no worker made a later picture's file";
        EXPECT_EQ(out, "ok");
        const std::vector<std::string> calls = logLines(trace);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "rename"), row.renames);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "fallocate") > 0, row.inPlace)
            << "written in place";
        for (const std::string& name : names)
            EXPECT_TRUE(readBytes(dir_.file(name)) == fresh_[32]) << name;
        std::vector<std::string> left = dir_.names();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, names) << "nothing temporary is left";
        EXPECT_EQ(copies(), 0u);
        ::unlink(log_.c_str());
    }
}

// Killed while the writer puts the third picture in place, with every later picture's
// temporary file made beside it: the next start removes each of them, and the pictures are
// their old bytes or their new content. The writer is held at the gate until the workers have
// made them all.
TEST_F(Injection, PreparedFilesAKillLeavesGoAtTheNextStart) {
    std::vector<std::string> names;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        names.push_back(std::string(name) + ".jpg");
    std::vector<std::string> args = {"--batch", "3", "32", dir_.path().string()};
    for (const std::string& name : names) {
        writeBytes(dir_.file(name), old_);
        args.push_back(name);
    }
    const std::string gate = logDir_.file("gate");
    writeBytes(gate, {'2'});
    std::string out;
    std::thread run([&] {
        out = runProbe(dir_, args, "rename:3:kill", log_, {cacheEnv()[0], "JR_WRITE_GATE=" + gate});
    });
    // Two pictures in place, the third's rename held, the six after it made beside them.
    const std::size_t all = names.size() + names.size() - 2;
    std::size_t seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((seen = dir_.names().size()) < all && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writeBytes(gate, {'9', '9'});
    run.join();
    ASSERT_EQ(seen, all) << "the later pictures' temporary files were not all made";
    EXPECT_EQ(firedRules(log_), std::set<std::string>{"rename:3:kill"});
    EXPECT_NE(out, "ok");
    ASSERT_EQ(dir_.names().size(), all) << "the kill left them beside the pictures";
    startUpOverTheCache();
    std::vector<std::string> left = dir_.names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names) << "every temporary file is gone";
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(readBytes(dir_.file(names[i])) == (i < 2 ? fresh_[32] : old_)) << names[i];
    EXPECT_EQ(copies(), 0u) << "the run's record is gone";
}

// A worker that cannot be started, because the system gives no more threads or no memory for
// the thread's start, leaves the run with the workers it has, down to none: it writes what a
// run of one worker writes, and no error escapes the start.
TEST_F(Injection, WorkerThatCannotStartLeavesTheRunWithFewer) {
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    // Thread 1 is the run's own, which the run does without; 2 to 4 are its workers.
    for (const char* rule : {"1:EAGAIN", "2:EAGAIN", "3:EAGAIN", "4:EAGAIN", "3:new", "4:new"}) {
        SCOPED_TRACE(rule);
        if ((kUnderAddressSanitizer || kUnderThreadSanitizer) &&
            std::string(rule).ends_with(":new")) {
            std::printf("[ SKIPPED  ] %s under a sanitizer: its operator new is the one the "
                        "program calls, not the thread shim's\n",
                        rule);
            continue;
        }
        std::vector<std::string> args = {"--batch", "3", "32", dir_.path().string()};
        for (const std::string& name : names) {
            writeBytes(dir_.file(name), old_);
            args.push_back(name);
        }
        const std::string out =
            runProbe(dir_, args, "", log_, {cacheEnv()[0], std::string("JR_THREAD_FAIL=") + rule},
                     std::string(JR_FAIL_SHIM) + ":" + JR_THREAD_SHIM);
        EXPECT_EQ(out, "ok");
        EXPECT_TRUE(firedRules(log_).count(std::string("thread:") + rule))
            << "the thread's start did fail";
        for (const std::string& name : names)
            EXPECT_TRUE(readBytes(dir_.file(name)) == fresh_[32]) << name;
    }
}

// A picture that is not there when it is written (gone since it was read) is made with the
// mode the process's mask gives, and the mask is read without being changed: a change would
// hold for the workers' files too while it lasted.
TEST_F(Injection, FileModeMaskIsReadWithoutChangingIt) {
    const std::string traceLog = logDir_.file("trace");
    const std::string source = reference_.file("source.jpg");
    writeBytes(source, fresh_[32]);
    for (const mode_t mask : {mode_t{027}, mode_t{002}}) {
        SCOPED_TRACE(mask);
        const std::string target = dir_.file("new.jpg");
        ::unlink(target.c_str());
        ::unlink(traceLog.c_str());
        const mode_t saved = ::umask(mask);
        const std::string out =
            runProbe(dir_, {"--write", source, target}, "", log_, {"JR_TRACE_LOG=" + traceLog});
        ::umask(saved);
        ASSERT_EQ(out, "ok");
        EXPECT_TRUE(readBytes(target) == fresh_[32]);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        const auto raw = readBytes(traceLog);
        const std::string trace(raw.begin(), raw.end());
        EXPECT_NE(trace.find("rename"), std::string::npos) << "the write was traced";
        EXPECT_EQ(trace.find("umask"), std::string::npos) << "the mask was changed";
    }
    ::unlink(dir_.file("new.jpg").c_str());
}

} // namespace

// A stop asked while the first picture's write is held at the gate, in place or through the
// rename, lets that picture be written whole and touches no later one; when that picture's write
// then fails, its error is what the run ends with, not the stop.
TEST_F(Injection, StopDuringAWriteLetsThatPictureEndWhole) {
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg"};
    struct Case {
        const char* rules;
        bool fails;
    } cases[] = {{"mkstemp:*:EACCES", false}, {"", false}, {"rename:1:EIO", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        std::vector<std::string> args = {"--stop", "32", dir_.path().string()};
        for (const std::string& name : names) {
            writeBytes(dir_.file(name), old_);
            args.push_back(name);
        }
        const std::string gate = logDir_.file("gate");
        writeBytes(gate, {'0'});
        const std::string out =
            runProbe(dir_, args, c.rules, log_, {cacheEnv()[0], "JR_WRITE_GATE=" + gate});
        if (c.fails) {
            EXPECT_EQ(out.substr(0, out.find('|')), "EFCreateError") << out;
            EXPECT_TRUE(readBytes(dir_.file("a.jpg")) == old_);
        } else {
            EXPECT_EQ(out, "Изменение размера остановлено. Изменено рисунков: 1 из 3.");
            EXPECT_TRUE(readBytes(dir_.file("a.jpg")) == fresh_[32]) << "the picture is whole";
        }
        EXPECT_TRUE(readBytes(dir_.file("b.jpg")) == old_);
        EXPECT_TRUE(readBytes(dir_.file("c.jpg")) == old_);
        std::vector<std::string> left = dir_.names();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, names) << "nothing temporary is left";
        EXPECT_EQ(copies(), 0u);
    }
}
