// Start-up puts back a picture that a killed in-place write left cut, from the copy kept in the
// user's folder, and only that picture: a copy cut short itself, or one whose picture has been
// replaced since, is dropped and the picture left as it is. It removes the temporary files a
// killed run named in its record, and nothing else. Built for Linux and for Windows.
#include "files/fileio.h"
#include "files/recovery.h"
#include "pictures.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace jr;
using namespace jrtest;

namespace {

// Points the per-user folder of the copies at a folder of the test's own.
class CopyFolder {
  public:
    CopyFolder() {
#ifdef _WIN32
        wchar_t saved[32768];
        const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 32768);
        had_ = n > 0 && n < 32768;
        savedWide_ = had_ ? std::wstring(saved, n) : L"";
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", root_.path().wstring().c_str());
#else
        const char* saved = std::getenv("XDG_CACHE_HOME");
        had_ = saved != nullptr;
        saved_ = saved ? saved : "";
        ::setenv("XDG_CACHE_HOME", root_.path().c_str(), 1);
#endif
        fs::create_directories(folder());
    }
    ~CopyFolder() {
#ifdef _WIN32
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", had_ ? savedWide_.c_str() : nullptr);
#else
        if (had_)
            ::setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
#endif
    }
    fs::path folder() const {
        return root_.path() / "jpgresize";
    }
    std::size_t count() const {
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(folder()); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

  private:
    TempDir root_;
    bool had_ = false;
    std::string saved_;
    std::wstring savedWide_;
};

struct RecoveryRow {
    const char* name;
    bool replaced;    // the picture is another file by now
    bool copyCut;     // the copy itself was cut short by the kill
    bool putBack;     // the old bytes are expected back
    bool numberAgain; // another file with the picture's volume and file number, born later
    bool firstForm;   // a copy written before the identity had its second half
};

// A copy's header in the first form: the volume and file number alone.
Bytes firstFormHeader(const recovery::Record& r) {
    Bytes out;
    const std::string magic = "JRRECOV1";
    out.insert(out.end(), magic.begin(), magic.end());
    auto put64 = [&out](uint64_t v) {
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put64(r.target.size());
    out.insert(out.end(), r.target.begin(), r.target.end());
    for (uint64_t v : {r.identity.volume, r.identity.file, r.oldLength, r.newLength, r.checksum})
        put64(v);
    return out;
}

void PrintTo(const RecoveryRow& row, std::ostream* os) {
    *os << row.name;
}

class StartUp : public ::testing::TestWithParam<RecoveryRow> {};

// What a kill halfway through writing fresh over old in place leaves: the new bytes' start over
// the old file.
std::vector<uint8_t> cutPicture(const std::vector<uint8_t>& old,
                                const std::vector<uint8_t>& fresh) {
    std::vector<uint8_t> cut = old;
    std::copy(fresh.begin(), fresh.begin() + fresh.size() / 2, cut.begin());
    return cut;
}

// The record of that write, for the picture at path as it is now.
recovery::Record recordOf(const std::string& path, const std::vector<uint8_t>& old,
                          const std::vector<uint8_t>& fresh) {
    recovery::Record record;
    record.target = path;
    EXPECT_TRUE(recovery::identityOf(path, record.identity));
    record.oldLength = old.size();
    record.newLength = fresh.size();
    record.checksum = recovery::checksum(old.data(), old.size());
    return record;
}

void writeCopy(const CopyFolder& copies, const Bytes& head, const std::vector<uint8_t>& old,
               std::size_t cutShortBy = 0) {
    std::vector<uint8_t> copy(head.begin(), head.end());
    copy.insert(copy.end(), old.begin(), old.end());
    copy.resize(copy.size() - cutShortBy);
    writeBytes((copies.folder() / (std::string("7-0") + recovery::kSuffix)).string(), copy);
}

// A picture cut by a killed in-place write, in a folder of the test's own, with the copies going
// to another.
struct CutScene {
    CopyFolder copies;
    TempDir dir;
    const std::string path = dir.file("p.jpg");
    const std::vector<uint8_t> old = cameraJpeg(64, 48), fresh = cameraJpeg(32, 24);
    const std::vector<uint8_t> cut = cutPicture(old, fresh);
    CutScene() { writeBytes(path, cut); }
};

TEST_P(StartUp, PutsBackOnlyTheCutPicture) {
    const RecoveryRow& r = GetParam();
    CutScene scene;
    const CopyFolder& copies = scene.copies;
    TempDir& dir = scene.dir;
    const std::string& path = scene.path;
    const std::vector<uint8_t>&old = scene.old, &fresh = scene.fresh, &cut = scene.cut;

    recovery::Record record = recordOf(path, old, fresh);
    if (r.numberAgain) {
#ifdef _WIN32
        ++record.identity.fileHigh;
#else
        if (record.identity.birth == 0)
            GTEST_SKIP() << "the file system of the test folder keeps no birth time";
        --record.identity.birth;
#endif
    }
    writeCopy(copies, r.firstForm ? firstFormHeader(record) : recovery::header(record), old,
              r.copyCut ? 100 : 0);

    std::vector<uint8_t> expected = cut;
    if (r.replaced) {
        // Another file under the same name: the user's, not the cut one.
        const std::string other = dir.file("other.jpg");
        writeBytes(other, cut);
        fs::remove(path);
        fs::rename(other, path);
    }
    if (r.putBack)
        expected = old;

    recoverInterruptedWrites();
    EXPECT_TRUE(readBytes(path) == expected);
    EXPECT_EQ(copies.count(), 0u) << "the copy is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartUp,
    ::testing::Values(RecoveryRow{"CutPicture", false, false, true, false, false},
                      RecoveryRow{"ReplacedSince", true, false, false, false, false},
                      RecoveryRow{"CopyCutShort", false, true, false, false, false},
                      RecoveryRow{"FileNumberGivenAgain", false, false, false, true, false},
                      RecoveryRow{"CopyOfTheFirstForm", false, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// A cut picture that another program holds open cannot be put back now: its copy stays, and the
// next start puts the picture back once it is free.
TEST(StartUpOnWindows, CutPictureHeldOpenKeepsItsCopy) {
    CutScene s;
    writeCopy(s.copies, recovery::header(recordOf(s.path, s.old, s.fresh)), s.old);

    const HANDLE viewer = ::CreateFileW(fs::path(s.path).wstring().c_str(), GENERIC_READ, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    recoverInterruptedWrites();
    EXPECT_EQ(s.copies.count(), 1u) << "the copy is kept while the picture cannot be written";
    ::CloseHandle(viewer);
    EXPECT_TRUE(readBytes(s.path) == s.cut);

    recoverInterruptedWrites();
    EXPECT_TRUE(readBytes(s.path) == s.old);
    EXPECT_EQ(s.copies.count(), 0u);
}
#endif

// A run's record with an entry for each path, as the run writes it.
Bytes runRecord(const std::vector<std::string>& paths) {
    Bytes raw = recovery::runRecordHeader();
    for (const std::string& path : paths) {
        const Bytes entry = recovery::temporaryEntry(path);
        raw.insert(raw.end(), entry.begin(), entry.end());
    }
    return raw;
}

// Where the nth entry of runRecord starts, each of the same length.
std::size_t entryAt(const Bytes& raw, std::size_t count, std::size_t n) {
    return recovery::kEntryAlign + n * ((raw.size() - recovery::kEntryAlign) / count);
}

// What a kill, a power cut or another program may leave of a record; the reader keeps every
// whole entry in force and steps over the rest.
TEST(RunRecord, ReaderKeepsEveryWholeEntryAndStepsOverTheRest) {
    const std::vector<std::string> paths = {"/p/.a.jpg.AAAAAA", "/p/.b.jpg.BBBBBB",
                                            "C:\\p\\.c.jpg.00ff1e"};
    struct Row {
        const char* name;
        void (*damage)(Bytes& raw, std::size_t second, std::size_t third);
        std::vector<std::string> read;
        bool ours = true;
    };
    const Row rows[] = {
        {"Whole", [](Bytes&, std::size_t, std::size_t) {}, paths},
        {"SecondTorn",
         [](Bytes& raw, std::size_t second, std::size_t) { raw[second + 20] ^= 1; },
         {paths[0], paths[2]}},
        // A thread killed before it wrote its entry, while a later one wrote its own.
        {"SecondNeverWritten",
         [](Bytes& raw, std::size_t second, std::size_t third) {
             std::fill(raw.begin() + second, raw.begin() + third, 0);
         },
         {paths[0], paths[2]}},
        {"SecondDropped",
         [](Bytes& raw, std::size_t second, std::size_t) {
             raw[second + recovery::kEntryStateAt] = recovery::kEntryDropped;
         },
         {paths[0], paths[2]}},
        {"LastCutShort",
         [](Bytes& raw, std::size_t, std::size_t) { raw.resize(raw.size() - 30); },
         {paths[0], paths[1]}},
        {"HeaderOnly", [](Bytes& raw, std::size_t, std::size_t) { raw.resize(64); }, {}},
        {"NotARecord", [](Bytes& raw, std::size_t, std::size_t) { raw[0] = 'X'; }, {}, false},
        {"Empty", [](Bytes& raw, std::size_t, std::size_t) { raw.clear(); }, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes raw = runRecord(paths);
        row.damage(raw, entryAt(raw, 3, 1), entryAt(raw, 3, 2));
        std::vector<std::string> read;
        EXPECT_EQ(recovery::decodeRunRecord(raw, read), row.ours);
        EXPECT_EQ(read, row.read);
    }
    // An entry whose name is not a hidden one is no temporary file of ours, whole or not.
    std::vector<std::string> read;
    EXPECT_TRUE(recovery::decodeRunRecord(
        runRecord({"/p/a.jpg", "a", "/p/", "/p/.", "/p/.d.jpg.DDDDDD"}), read));
    EXPECT_EQ(read, std::vector<std::string>{"/p/.d.jpg.DDDDDD"});
}

// A killed run's record: the temporary files it names go, and nothing else does: not a name
// taken back as another file's, not a folder or a link under a named path, not a record a run
// still holds. The record goes once every file it names is gone.
TEST(StartUp, RemovesWhatAKilledRunNamedInItsRecord) {
    CopyFolder copies;
    TempDir dir;
    const std::string left = dir.file(".a.jpg.Xy12Ab"), alsoLeft = dir.file(".b.jpg.k9QmZ0");
    const std::string others = dir.file(".c.jpg.Zz0000"), folder = dir.file(".d.jpg.Fold00");
    const std::string gone = dir.file(".e.jpg.Gone00");
    for (const std::string& path : {left, alsoLeft, others})
        writeBytes(path, cameraJpeg(16, 12));
    fs::create_directory(folder);
    Bytes raw = runRecord({left, others, folder, gone, alsoLeft});
    raw[entryAt(raw, 5, 1) + recovery::kEntryStateAt] = recovery::kEntryDropped;
    const fs::path record = copies.folder() / (std::string("9-run0") + recovery::kRunSuffix);
    writeBytes(record.string(), std::vector<uint8_t>(raw.begin(), raw.end()));

    // A run going on holds its own record: the start-up leaves it and what it names alone.
    const std::string running = dir.file(".f.jpg.Live00");
    std::size_t named = 0;
    {
        TemporaryRecord live;
        ASSERT_GE(live.name(running), 0);
        writeBytes(running, cameraJpeg(16, 12));
        named = copies.count();
        recoverInterruptedWrites();
        EXPECT_TRUE(fs::exists(running)) << "a running run's temporary file is left";
        EXPECT_EQ(copies.count(), 1u) << "only the running run's record is left";
    }
    EXPECT_EQ(named, 2u) << "the running run's record was made beside the killed one's";
    EXPECT_EQ(copies.count(), 0u) << "a run's record goes with it";
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(alsoLeft));
    EXPECT_TRUE(fs::exists(others)) << "a name taken back is another file's";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(running));
}

} // namespace
