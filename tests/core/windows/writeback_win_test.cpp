// Writing back on Windows: the read-only attribute refuses the file, attributes are kept, long
// Cyrillic names resize, and nothing but the picture is left in its folder.
#include "base/errors.h"
#include "base/winpath.h"
#include "fakes.h"
#include "jpegparse.h"
#include "pictures.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace jr;
using namespace jrtest;
namespace tk = jr::testkit;

namespace {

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
        resizePicture(path, 32, 600);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot create file \"" + path + "\". " + systemErrorText(ERROR_ACCESS_DENIED));
    }
    ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(dir.names().size(), 1u);
}

TEST(WriteBackWindows, AttributesAreKeptAndTheNewFileIsWhole) {
    TempDir dir;
    const std::string path = dir.file("h.jpg");
    writeBytes(path, cameraJpeg(64, 48));
    ASSERT_TRUE(
        ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    resizePicture(path, 32, 600);
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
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
        HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
        ::CloseHandle(h);
    }
    resizePicture(path, 32, 600);
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(e.path().filename().wstring(), wide(name));
    }
    EXPECT_EQ(entries, 1u);
}

// A name with a trailing dot or space names another file than the same name without it, as
// the file system holds them (from a share, an archive, a Linux program); only the extended form
// of a path keeps them apart.
void writeExact(const std::string& path, const std::vector<uint8_t>& bytes) {
    HANDLE h = ::CreateFileW(extendedPath(wide(path)).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD wrote = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    ::CloseHandle(h);
    ASSERT_EQ(wrote, bytes.size());
}

std::vector<uint8_t> readExact(const std::string& path) {
    HANDLE h = ::CreateFileW(extendedPath(wide(path)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::vector<uint8_t> out(1 << 20);
    DWORD got = 0;
    ::ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    ::CloseHandle(h);
    out.resize(got);
    return out;
}

TEST(WriteBackWindows, TrailingDotsAndSpacesNameTheirOwnFile) {
    struct Row {
        const char* selected;
        const char* twin; // beside it, not selected, or empty
    };
    for (const Row& r :
         {Row{"dup.jpg.", "dup.jpg"}, Row{"sp.jpg ", "sp.jpg"}, Row{"dup2.jpg", "dup2.jpg."},
          Row{"dots.jpg.", ""}, Row{"lone.jpg ", ""}}) {
        SCOPED_TRACE(std::string("\"") + r.selected + "\"");
        TempDir dir;
        const auto chosen = cameraJpeg(64, 48), other = cameraJpeg(48, 64);
        writeExact(dir.file(r.selected), chosen);
        if (*r.twin)
            writeExact(dir.file(r.twin), other);
        FakeChooser chooser;
        chooser.folder = dir.path().string();
        chooser.names = {r.selected};
        chooser.selected = {true};
        chooser.width = chooser.height = 32;
        FakeDialogs dialogs;
        for (unsigned workers : {1u, 2u})
            runChosen(chooser, dialogs, workers);
        const auto after = readExact(dir.file(r.selected));
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(tk::decodeRgb(after).width, 32) << "the selected file is resized";
        if (*r.twin) {
            EXPECT_EQ(readExact(dir.file(r.twin)), other) << "its twin stays as it was";
        }
        // The folder's names as they are, and away with them: the library's own removal
        // would not find such names.
        std::vector<std::wstring> left;
        WIN32_FIND_DATAW found;
        const HANDLE find = ::FindFirstFileW(extendedPath(wide(dir.file("*"))).c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") {
                    left.push_back(name);
                    ::DeleteFileW(extendedPath(wide(dir.file(narrow(name)))).c_str());
                }
            } while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
        EXPECT_EQ(left.size(), *r.twin ? 2u : 1u) << "no other file is left";
    }
}

// Where the folder list's root ends: a drive's, or a network share's.
TEST(PathsWindows, RootOfADriveOrANetworkShare) {
    struct Row {
        const wchar_t* path;
        std::size_t root;
    };
    for (const Row& r :
         {Row{L"C:\\", 3}, Row{L"C:\\photos\\2024", 3}, Row{L"\\\\server\\share", 14},
          Row{L"\\\\server\\share\\", 15}, Row{L"\\\\server\\share\\photos\\x", 15},
          Row{L"\\\\server", 0}, Row{L"\\\\server\\", 0}, Row{L"\\\\\\x", 0}, Row{L"photos", 0},
          Row{L"\\\\?\\C:\\x", 0}})
        EXPECT_EQ(rootLength(r.path), r.root) << narrow(r.path);
}

// The extended form of the paths the program meets.
TEST(PathsWindows, ExtendedFormKeepsEveryNameAsItIs) {
    struct Row {
        const wchar_t* path;
        const wchar_t* extended;
    };
    for (const Row& r :
         {Row{L"C:\\photos\\dup.jpg.", L"\\\\?\\C:\\photos\\dup.jpg."},
          // the picture path at a drive's root has two separators
          Row{L"C:\\\\a.jpg", L"\\\\?\\C:\\a.jpg"},
          Row{L"C:/photos/./x/../sp.jpg ", L"\\\\?\\C:\\photos\\sp.jpg "},
          Row{L"\\\\server\\share\\p.jpg", L"\\\\?\\UNC\\server\\share\\p.jpg"},
          Row{L"\\\\?\\C:\\as is", L"\\\\?\\C:\\as is"}, Row{L"C:\\", L"\\\\?\\C:\\"}})
        EXPECT_EQ(extendedPath(r.path), std::wstring(r.extended)) << narrow(r.path);
}

} // namespace
