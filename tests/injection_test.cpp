// Write-back with real system calls failing underneath: every call of both paths in turn, and a
// second failure while the old bytes go back. The picture ends either as it was, with the error
// raised, or as its whole new content; no temporary file is left.
#include "errors.h"
#include "resizer.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// Runs the probe on the picture with the rules in force; returns what it printed.
std::string runProbe(const TempDir& dir, const std::string& picture, int widthLimit,
                     const std::string& rules, const std::string& log) {
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const std::string width = std::to_string(widthLimit);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string("LD_PRELOAD=") + JR_FAIL_SHIM);
    env.push_back("JR_FAIL_DIR=" + dir.path().string());
    env.push_back("JR_FAIL_RULES=" + rules);
    env.push_back("JR_FAIL_LOG=" + log);
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const char* argv[] = {JR_INJECT_PROBE, picture.c_str(), width.c_str(), nullptr};
        ::execve(JR_INJECT_PROBE, const_cast<char**>(argv), envp.data());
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

std::set<std::string> firedRules(const std::string& log) {
    std::set<std::string> out;
    const auto raw = readBytes(log);
    std::istringstream in(std::string(raw.begin(), raw.end()));
    std::string line;
    while (std::getline(in, line))
        out.insert(line);
    ::unlink(log.c_str());
    return out;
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
            resizePicture(
                copy, [width] { return width; }, [] { return 10000; });
            fresh_[width] = readBytes(copy);
        }
        ASSERT_LT(fresh_[32].size(), old_.size());
        ASSERT_GT(fresh_[200].size(), old_.size());
    }

    // One run from the old picture; checks the outcome and returns the rules that fired.
    std::set<std::string> runOnce(int width, const std::string& rules, const std::string& kind,
                                  const std::string& action, const std::string& label) {
        writeBytes(picture_, old_);
        const std::string out = runProbe(dir_, picture_, width, rules, log_);
        const auto bytes = readBytes(picture_);
        SCOPED_TRACE(label + " [" + rules + "] -> " + out);
        EXPECT_EQ(dir_.names(), std::vector<std::string>{"p.jpg"}) << "no temporary file is left";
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

    TempDir dir_, logDir_, reference_;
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

} // namespace
