// Writing back on Windows: the read-only attribute refuses the file, attributes are kept, long
// Cyrillic names resize, and nothing but the picture is left in its folder.
#include "errors.h"
#include "jpegparse.h"
#include "resizer.h"
#include "pictures.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

// Runs resizePicture on real files in a temporary folder and then inspects the disk through the
// Win32 API and a directory listing. Each test writes a JPEG, sets up one Windows condition,
// resizes, and checks the file and its folder. Paths are held as UTF-8 strings, and wide() turns
// them into UTF-16 for the W functions, so Cyrillic names do not depend on the code page.
std::wstring wide(const std::string& s) {
    return fs::u8path(s).wstring();
}

TEST(WriteBackWindows, ReadOnlyAttributeRefusesTheFile) {
    TempDir dir;
    const std::string path = dir.file("ro.jpg");
    const auto before = cameraJpeg(64, 48);
    writeBytes(path, before);
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        resizePicture(
            path, [] { return 32; }, [] { return 600; });
        // ADD_FAILURE does not leave the test, so the attribute is still reset below and the
        // remaining checks run.
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot create file \"" + path + "\". " + systemErrorText(ERROR_ACCESS_DENIED));
    }
    ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    // A refusal must leave the picture byte for byte as it was, not merely readable.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(dir.names().size(), 1u);
}

TEST(WriteBackWindows, AttributesAreKeptAndTheNewFileIsWhole) {
    TempDir dir;
    const std::string path = dir.file("h.jpg");
    writeBytes(path, cameraJpeg(64, 48));
    ASSERT_TRUE(
        ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    resizePicture(
        path, [] { return 32; }, [] { return 600; });
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    // Creating a file normally does not set the hidden bit, so finding it here shows that it was
    // carried over.
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(frameOf(parseSegments(readBytes(path))).width, 32);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"h.jpg"});
}

TEST(WriteBackWindows, NameAtTheLimitResizes) {
    TempDir dir;
    std::string name;
    // 252 bytes of UTF-8: the limit under Wine, whose files live on a Unix file system.
    for (int i = 0; i < 124; ++i)
        name += "ж";
    name += ".jpg";
    const std::string path = dir.path().string() + "\\" + name;
    const auto bytes = cameraJpeg(64, 48);
    {
        // CREATE_NEW fails if the name already exists, and share mode 0 keeps others out. The
        // handle is therefore closed at the end of this block, before the resize opens the file.
        HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
        ::CloseHandle(h);
    }
    resizePicture(
        path, [] { return 32; }, [] { return 600; });
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(e.path().filename().wstring(), wide(name));
    }
    // The loop checks nothing in an empty folder, so the count also catches a lost picture.
    EXPECT_EQ(entries, 1u);
}

} // namespace
