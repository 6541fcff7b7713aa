// Writing back: refused files stay as they were, failed writes lose nothing, links and modes hold.
#include "base/errors.h"
#include "files/fileio.h"
#include "jpegparse.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

TEST(WriteBack, ReadOnlyFileIsRefusedAndKept) {
    TempDir dir;
    const std::string path = dir.file("ro.jpg");
    const auto before = cameraJpeg(64, 48);
    writeBytes(path, before);
    ::chmod(path.c_str(), 0444);
    try {
        resizePicture(path, 32, 600);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + path + "\". Permission denied");
    }
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(dir.names().size(), 1u);
}

// Through a link, the error names the path the run built, not the link's target.
TEST(WriteBack, ReadOnlyTargetOfALinkIsRefusedUnderTheLinksName) {
    TempDir dir;
    const std::string target = dir.file("ro.jpg"), link = dir.file("link.jpg");
    const auto before = cameraJpeg(64, 48);
    writeBytes(target, before);
    ::chmod(target.c_str(), 0444);
    ASSERT_EQ(::symlink("ro.jpg", link.c_str()), 0);
    try {
        resizePicture(link, 32, 600);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + link + "\". Permission denied");
    }
    EXPECT_EQ(readBytes(target), before);
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(WriteBack, ShortWriteKeepsTheOriginalAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("big.jpg");
    const auto before = cameraJpeg(32, 32);
    writeBytes(path, before);
    Bytes replacement(200000, 0xAB);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit makes the write fall short, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{50000, 50000};
        setrlimit(RLIMIT_FSIZE, &lim);
        try {
            writeFileSafely(path, replacement);
        } catch (const EWriteError& e) {
            _exit(std::string(e.what()) == "Stream write error" ? 10 : 11);
        } catch (...) {
            _exit(12);
        }
        _exit(13);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10) << "10: EWriteError; 13: no error";
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"big.jpg"});
}

TEST(WriteBack, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    TempDir dir;
    const std::string target = dir.file("real.jpg");
    const std::string link = dir.file("link.jpg");
    writeBytes(target, cameraJpeg(64, 48));
    ASSERT_EQ(::symlink("real.jpg", link.c_str()), 0);
    resizePicture(link, 32, 600);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(tk::decodeRgb(readBytes(target)).width, 32);
    EXPECT_EQ(dir.names().size(), 2u);
}

TEST(WriteBack, NameAtTheFileSystemLimitResizes) {
    TempDir dir;
    std::string name;
    for (int i = 0; i < 124; ++i)
        name += "ж"; // two bytes each
    name += ".jpg";  // 252 bytes: a temporary name made by adding to it would not fit
    ASSERT_EQ(name.size(), 252u);
    const std::string path = dir.file(name);
    writeBytes(path, cameraJpeg(64, 48));
    resizePicture(path, 32, 600);
    EXPECT_EQ(frameOf(parseSegments(readBytes(path))).width, 32);
    EXPECT_EQ(dir.names(), std::vector<std::string>{name});
}

TEST(WriteBack, PermissionBitsAreKept) {
    TempDir dir;
    const std::string path = dir.file("m.jpg");
    writeBytes(path, cameraJpeg(64, 48));
    ::chmod(path.c_str(), 0640);
    resizePicture(path, 32, 600);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The folder takes no new file from the writer, the file itself may be written: the picture is
// written in place, with a copy of it in the user's cache folder while that goes on. Where no
// such copy can be kept, the picture is refused and left as it was.
TEST(WriteBack, FolderThatTakesNoNewFileIsWrittenInPlace) {
    for (const bool cacheWritable : {true, false}) {
        SCOPED_TRACE(cacheWritable ? "cache folder writable" : "no cache folder");
        TempDir dir, cache;
        const std::string path = dir.file("p.jpg");
        const auto before = cameraJpeg(64, 48);
        writeBytes(path, before);
        // As root, the writer is a child that has given up root for an unprivileged user.
        const bool root = ::geteuid() == 0;
        const uid_t nobody = 65534;
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
            ::chmod(dir.path().c_str(), 0755); // a new temporary folder is the creator's alone
            if (cacheWritable) {
                ASSERT_EQ(::chown(cache.path().c_str(), nobody, nobody), 0);
            }
        } else {
            ::chmod(dir.path().c_str(), 0555);
        }
        if (!cacheWritable)
            ::chmod(cache.path().c_str(), 0555);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                _exit(20);
            if (::mkdir((dir.path() / "probe").c_str(), 0700) == 0)
                _exit(21); // the folder must refuse new entries for this test to mean anything
            ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
            try {
                resizePicture(path, 32, 600);
            } catch (const EPictureError& e) {
                _exit(e.Message().find(cache.path().string()) != std::string::npos ? 23 : 24);
            } catch (...) {
                _exit(22);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(cache.path().c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status));
        const auto after = readBytes(path);
        if (cacheWritable) {
            ASSERT_EQ(WEXITSTATUS(status), 0)
                << "20: no unprivileged user; 21: folder writable; 22, 23, 24: error";
            // The whole file is the new picture: a tail of the old, longer file would fail the
            // parse.
            EXPECT_EQ(frameOf(parseSegments(after)).width, 32);
            EXPECT_EQ(tk::decodeRgb(after).width, 32);
            EXPECT_TRUE(fs::is_empty(cache.path() / "jpgresize")) << "the copy is gone";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 23) << "refused with a message naming the folder";
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(dir.names(), std::vector<std::string>{"p.jpg"});
    }
}

// A member of the picture's group resizes a colleague's 0660 picture in a group-writable folder:
// owner and group stay the colleague's and the group's, so both can still open it.
TEST(WriteBack, OwnerAndGroupOfAnotherUsersPictureAreKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make the users' files";
    const uid_t owner = 61001, member = 61003;
    const gid_t group = 61002;
    TempDir dir, cache;
    ASSERT_EQ(::chown(dir.path().c_str(), 0, group), 0);
    ::chmod(dir.path().c_str(), 0770);
    ASSERT_EQ(::chown(cache.path().c_str(), member, group), 0);
    const std::string path = dir.file("p.jpg");
    writeBytes(path, cameraJpeg(64, 48));
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ::chmod(path.c_str(), 0660);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t groups[] = {group};
        if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(member) != 0)
            _exit(20);
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
        try {
            resizePicture(path, 32, 600);
        } catch (...) {
            _exit(22);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "20: could not become the member; 22: error";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(tk::decodeRgb(readBytes(path)).width, 32);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"p.jpg"});
}

} // namespace
