// Write-back on Windows with the system's file calls failing underneath: the program's own
// imports of them are pointed at wrappers that fail the Nth call of a kind, for files under one
// folder, and pass every other call on to the system. Every call of both paths fails in turn, and
// the picture ends either as it was, with the error raised, or as its whole new content.
#include "base/errors.h"
#include "callorder.h"
#include "importhook.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include <windows.h>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

enum Kind { kOpen, kWrite, kFlush, kRename, kTruncate, kReserve, kClose, kKinds };
const char* const kKindNames[kKinds] = {"open",     "write",   "flush", "rename",
                                        "truncate", "reserve", "close"};
constexpr DWORD kShort = 0xFFFFFFFF;

struct Rule {
    int kind, nth;
    DWORD error; // or kShort: write half and report that much
};

struct Injector {
    std::wstring folder; // lower case, "\" separators
    std::vector<Rule> rules;
    std::set<std::string> fired;
    int calls[kKinds] = {};
    std::vector<std::string> trace; // every call counted, in order
    std::vector<DWORD> created;     // the attributes asked for by each file made anew
    std::set<HANDLE> tracked;
} gInjector;

bool under(const wchar_t* path) {
    const std::wstring& f = gInjector.folder;
    return !f.empty() && normalised(path).rfind(f, 0) == 0;
}

// Counts the call; returns the rule that makes it fail, or null.
const Rule* failing(int kind) {
    const int n = ++gInjector.calls[kind];
    gInjector.trace.push_back(kKindNames[kind]);
    for (const Rule& r : gInjector.rules) {
        if (r.kind == kind && r.nth == n) {
            gInjector.fired.insert(std::string(kKindNames[kind]) + ":" + std::to_string(n));
            return &r;
        }
    }
    return nullptr;
}

decltype(&::CreateFileW) realCreateFileW;
decltype(&::WriteFile) realWriteFile;
decltype(&::FlushFileBuffers) realFlushFileBuffers;
decltype(&::MoveFileExW) realMoveFileExW;
decltype(&::SetEndOfFile) realSetEndOfFile;
decltype(&::SetFileInformationByHandle) realSetFileInformationByHandle;
decltype(&::CloseHandle) realCloseHandle;

HANDLE WINAPI hookCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD disposition, DWORD flags, HANDLE templ) {
    const bool ours = under(name) && access != 0; // opening to ask which file it is is no open
    if (ours) {
        if (const Rule* r = failing(kOpen)) {
            ::SetLastError(r->error == kShort ? ERROR_IO_DEVICE : r->error);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (ours && disposition == CREATE_NEW)
        gInjector.created.push_back(flags);
    const HANDLE h = realCreateFileW(name, access, share, sa, disposition, flags, templ);
    if (ours && h != INVALID_HANDLE_VALUE)
        gInjector.tracked.insert(h);
    return h;
}

template <class F> BOOL failOr(int kind, HANDLE h, F call) {
    if (gInjector.tracked.count(h)) {
        if (const Rule* r = failing(kind)) {
            ::SetLastError(r->error == kShort ? ERROR_IO_DEVICE : r->error);
            return FALSE;
        }
    }
    return call();
}

BOOL WINAPI hookWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
    if (gInjector.tracked.count(h)) {
        if (const Rule* r = failing(kWrite)) {
            if (r->error != kShort) {
                ::SetLastError(r->error);
                return FALSE;
            }
            return realWriteFile(h, data, size > 1 ? size / 2 : size, written, ov);
        }
    }
    return realWriteFile(h, data, size, written, ov);
}

BOOL WINAPI hookFlushFileBuffers(HANDLE h) {
    return failOr(kFlush, h, [&] { return realFlushFileBuffers(h); });
}

BOOL WINAPI hookSetEndOfFile(HANDLE h) {
    return failOr(kTruncate, h, [&] { return realSetEndOfFile(h); });
}

BOOL WINAPI hookSetFileInformationByHandle(HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID info,
                                           DWORD size) {
    return failOr(kReserve, h, [&] { return realSetFileInformationByHandle(h, c, info, size); });
}

// The handle is gone after a failed close too.
BOOL WINAPI hookCloseHandle(HANDLE h) {
    const bool ours = gInjector.tracked.erase(h) > 0;
    const Rule* r = ours ? failing(kClose) : nullptr;
    const BOOL ok = realCloseHandle(h);
    if (r) {
        ::SetLastError(r->error == kShort ? ERROR_IO_DEVICE : r->error);
        return FALSE;
    }
    return ok;
}

BOOL WINAPI hookMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (under(from) || under(to)) {
        if (const Rule* r = failing(kRename)) {
            ::SetLastError(r->error == kShort ? ERROR_IO_DEVICE : r->error);
            return FALSE;
        }
    }
    return realMoveFileExW(from, to, flags);
}

// Points this program's imports of the file calls at the hooks.
void hookFileCalls() {
    hookImports(
        {{"CreateFileW", reinterpret_cast<void*>(hookCreateFileW)},
         {"WriteFile", reinterpret_cast<void*>(hookWriteFile)},
         {"FlushFileBuffers", reinterpret_cast<void*>(hookFlushFileBuffers)},
         {"MoveFileExW", reinterpret_cast<void*>(hookMoveFileExW)},
         {"SetEndOfFile", reinterpret_cast<void*>(hookSetEndOfFile)},
         {"SetFileInformationByHandle", reinterpret_cast<void*>(hookSetFileInformationByHandle)},
         {"CloseHandle", reinterpret_cast<void*>(hookCloseHandle)}});
}

struct ImportHooks {
    ImportHooks() {
        const HMODULE k = ::GetModuleHandleW(L"kernel32.dll");
        realCreateFileW = reinterpret_cast<decltype(realCreateFileW)>(
            reinterpret_cast<void*>(::GetProcAddress(k, "CreateFileW")));
        realWriteFile = reinterpret_cast<decltype(realWriteFile)>(
            reinterpret_cast<void*>(::GetProcAddress(k, "WriteFile")));
        realFlushFileBuffers = reinterpret_cast<decltype(realFlushFileBuffers)>(
            reinterpret_cast<void*>(::GetProcAddress(k, "FlushFileBuffers")));
        realMoveFileExW = reinterpret_cast<decltype(realMoveFileExW)>(
            reinterpret_cast<void*>(::GetProcAddress(k, "MoveFileExW")));
        realSetEndOfFile = reinterpret_cast<decltype(realSetEndOfFile)>(
            reinterpret_cast<void*>(::GetProcAddress(k, "SetEndOfFile")));
        realSetFileInformationByHandle = reinterpret_cast<decltype(realSetFileInformationByHandle)>(
            reinterpret_cast<void*>(::GetProcAddress(k, "SetFileInformationByHandle")));
        realCloseHandle = reinterpret_cast<decltype(realCloseHandle)>(
            reinterpret_cast<void*>(::GetProcAddress(k, "CloseHandle")));
        hookFileCalls();
    }
};

class InjectionWindows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { static ImportHooks hooks; }
    void SetUp() override {
        old_ = cameraJpeg(64, 48);
        path_ = dir_.path().string() + "\\p.jpg";
        for (int width : {32, 200}) {
            const std::string copy =
                reference_.path().string() + "\\" + std::to_string(width) + ".jpg";
            writeBytes(copy, old_);
            resizePicture(copy, width, 10000);
            fresh_[width] = readBytes(copy);
        }
    }
    void TearDown() override { gInjector = Injector{}; }

    // One run from the old picture with the rules in force; checks the outcome.
    std::set<std::string> runOnce(int width, const std::vector<Rule>& rules, int kind, DWORD error,
                                  const std::string& label) {
        writeBytes(path_, old_);
        gInjector = Injector{};
        gInjector.folder = normalised(dir_.path().wstring().c_str());
        gInjector.rules = rules;
        std::string outcome = "ok";
        try {
            resizePicture(path_, width, 10000);
        } catch (const Exception& e) {
            outcome = std::string(e.className()) + "|" + e.what();
        }
        const std::set<std::string> fired = gInjector.fired;
        lastTrace_ = gInjector.trace;
        lastCreated_ = gInjector.created;
        gInjector = Injector{};
        SCOPED_TRACE(label + " -> " + outcome);
        const auto bytes = readBytes(path_);
        EXPECT_EQ(dir_.names(), std::vector<std::string>{"p.jpg"}) << "no temporary file is left";
        if (outcome == "ok") {
            EXPECT_TRUE(bytes == fresh_[width]) << "success means the whole new picture";
        } else {
            EXPECT_TRUE(bytes == old_) << "an error leaves the old picture, byte for byte";
            if (kind == kWrite || kind == kFlush || kind == kTruncate || kind == kReserve) {
                EXPECT_EQ(outcome, "EWriteError|Stream write error");
            }
        }
        if (error == kShort) {
            EXPECT_EQ(outcome, "ok") << "a short write is no failure: the writer goes on";
        }
        return fired;
    }

    TempDir dir_, reference_;
    std::vector<std::string> lastTrace_;
    std::vector<DWORD> lastCreated_;
    std::vector<uint8_t> old_;
    std::map<int, std::vector<uint8_t>> fresh_;
    std::string path_;
};

TEST_F(InjectionWindows, EveryCallOfBothPathsFailsInTurn) {
    // The paths, chosen by making the calls that decide between them fail: none, the temporary
    // file refused (the open after the picture's own), the replacing rename refused.
    struct Path {
        const char* name;
        std::vector<Rule> rules;
    };
    const Path paths[] = {{"Rename", {}},
                          {"InPlaceNoTemporaryFile", {{kOpen, 2, ERROR_ACCESS_DENIED}}},
                          {"InPlaceRenameRefused", {{kRename, 1, ERROR_NOT_SAME_DEVICE}}}};
    for (const Path& path : paths) {
        for (int kind = 0; kind < kKinds; ++kind) {
            std::vector<DWORD> errors = {ERROR_IO_DEVICE, ERROR_DISK_FULL};
            if (kind == kWrite)
                errors.push_back(kShort);
            for (DWORD error : errors) {
                std::map<std::string, int> outcomes;
                for (int width : {32, 200}) {
                    for (int nth = 1; nth <= 20; ++nth) {
                        std::vector<Rule> rules = path.rules;
                        rules.insert(rules.begin(), Rule{kind, nth, error});
                        const std::string rule =
                            std::string(kKindNames[kind]) + ":" + std::to_string(nth);
                        const auto fired =
                            runOnce(width, rules, kind, error, std::string(path.name) + " " + rule);
                        if (!fired.count(rule))
                            break;
                        ++outcomes[readBytes(path_) == old_ ? "old" : "new"];
                    }
                }
                std::printf("%-24s %-9s %-6s old x%d new x%d\n", path.name, kKindNames[kind],
                            error == kShort ? "short" : std::to_string(error).c_str(),
                            outcomes["old"], outcomes["new"]);
            }
        }
    }
}

TEST_F(InjectionWindows, SecondFailureWhileTheOldBytesGoBack) {
    // In place (no temporary file): the second write puts the old bytes back and fails too,
    // then the putting back is tried again; likewise for the flush.
    const std::vector<std::vector<Rule>> cases = {
        {{kOpen, 2, ERROR_ACCESS_DENIED},
         {kWrite, 1, ERROR_IO_DEVICE},
         {kWrite, 2, ERROR_IO_DEVICE}},
        {{kOpen, 2, ERROR_ACCESS_DENIED},
         {kFlush, 1, ERROR_IO_DEVICE},
         {kFlush, 2, ERROR_IO_DEVICE}},
        {{kOpen, 2, ERROR_ACCESS_DENIED},
         {kTruncate, 1, ERROR_DISK_FULL},
         {kWrite, 2, ERROR_DISK_FULL}},
    };
    for (const auto& rules : cases) {
        const auto fired = runOnce(32, rules, kWrite, ERROR_IO_DEVICE, "second failure");
        EXPECT_EQ(readBytes(path_), old_);
        EXPECT_EQ(fired.size(), rules.size()) << "every failure must have happened";
    }
}

// The new bytes are flushed after their last write (and the cut) and before the rename or
// the in-place success, on every path.
TEST_F(InjectionWindows, NewBytesAreFlushedBeforeTheyReplaceThePicture) {
    struct Path {
        const char* name;
        std::vector<Rule> rules;
        const char* refused;
        int nth;
    };
    const Path paths[] = {
        {"Rename", {}, "", 0},
        {"InPlaceNoTemporaryFile", {{kOpen, 2, ERROR_ACCESS_DENIED}}, "open", 2},
        {"InPlaceRenameRefused", {{kRename, 1, ERROR_NOT_SAME_DEVICE}}, "rename", 1}};
    for (const Path& path : paths) {
        for (int width : {32, 200}) {
            SCOPED_TRACE(std::string(path.name) + " width " + std::to_string(width));
            const auto fired = runOnce(width, path.rules, kOpen, 0, path.name);
            ASSERT_TRUE(readBytes(path_) == fresh_[width]);
            EXPECT_EQ(fired.size(), path.rules.size());
            expectFlushedBeforeReplaced(
                lastTrace_, {"open", "write", "flush", "rename", "truncate", "reserve", ""},
                path.refused, path.nth, width == 32);
        }
    }
}

// A rename refused for a moment, as while a scanner holds the picture, is tried again: the
// picture is replaced by the rename, never written in place.
TEST_F(InjectionWindows, RenameRefusedForAMomentIsTriedAgain) {
    for (DWORD error : {DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_ACCESS_DENIED}}) {
        for (int times : {1, 3}) {
            std::vector<Rule> rules;
            for (int n = 1; n <= times; ++n)
                rules.push_back({kRename, n, error});
            const auto fired = runOnce(32, rules, kRename, error, "rename refused");
            EXPECT_TRUE(readBytes(path_) == fresh_[32]) << error << " x" << times;
            EXPECT_EQ(fired.size(), rules.size());
            EXPECT_EQ(std::count(lastTrace_.begin(), lastTrace_.end(), "rename"), times + 1);
            EXPECT_EQ(std::count(lastTrace_.begin(), lastTrace_.end(), "truncate"), 0)
                << "not written in place";
            // The temporary file is out of sight while it exists; the picture is not.
            ASSERT_EQ(lastCreated_.size(), 1u);
            EXPECT_EQ(lastCreated_[0] & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY),
                      DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY});
            EXPECT_EQ(::GetFileAttributesW(fs::u8path(path_).wstring().c_str()) &
                          (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY),
                      0u);
        }
    }
}

} // namespace
