// The chooser of one window: its folder rows, its file list's names in their one order, which
// names are pictures, the selection made by clicks, keys and typed names, the volumes, and the
// request a run is made from. Built for Linux and for Windows, the same answers on both.
#include "uimodel/chooser.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace jr::uimodel;

namespace {

// Folders of a made-up volume: what each lists, and which cannot be read.
class FakeFolders : public FolderSystem<std::string> {
  public:
    // A folder's subfolders and its files, pictures or not.
    std::map<std::string, std::vector<std::string>> subs, pics;
    // A folder named here makes check throw. One that is merely absent from subs and pics reads as
    // empty, so a test lists only the folders that matter to it.
    std::set<std::string> unreadable;
    // Counts only the reads that ask for files, so a test can show that the names were not fetched
    // again. Mutable because read is const.
    mutable int pictureReads = 0;

    // With withFiles false, files is left as the caller passed it and the count does not move.
    void read(const std::string& f, bool withFiles, std::vector<std::string>& folders,
              std::vector<std::string>& files) const override {
        // Comes before any assignment, so a failed read leaves both output lists untouched.
        check(f);
        folders = subs.count(f) ? subs.at(f) : std::vector<std::string>{};
        if (withFiles) {
            ++pictureReads;
            files = pics.count(f) ? pics.at(f) : std::vector<std::string>{};
        }
    }
    // Drops trailing slashes but keeps the last character, so "/media/card/DCIM/" becomes
    // "/media/card/DCIM" while "/" and "//" both come out as "/".
    std::string normalized(const std::string& f) const override {
        std::string out = f;
        while (out.size() > 1 && out.back() == '/')
            out.pop_back();
        return out;
    }
    // Keeps the given root only when the folder's text begins with it: "/media/card" for
    // "/media/card/DCIM". An empty root, or one that does not lead to the folder, gives "/".
    std::string volumeRoot(const std::string& f, const std::string& given) const override {
        return given.empty() || f.rfind(given, 0) != 0 ? std::string("/") : given;
    }
    bool sameFolder(const std::string& a, const std::string& b) const override { return a == b; }
    // The separator is added before comparing so that "/media/card2" is not inside "/media/card".
    // The root "/" is a case of its own, because "//" would begin none of its folders.
    bool contains(const std::string& root, const std::string& f) const override {
        return root == "/" || f == root || f.rfind(root + separator(), 0) == 0;
    }
    char separator() const override { return '/'; }
    // ASCII letters alike in either case.
    bool startsWith(const std::string& name, std::u16string_view prefix) const override {
        // A prefix longer than the name cannot match, and this check also keeps name[i] in the
        // loop within bounds.
        if (prefix.size() > name.size())
            return false;
        // A prefix unit above 0x7F fails the match, since the names are bytes and only ASCII can
        // be compared unit by unit. The cast to unsigned char is needed because tolower is
        // undefined for negative values other than EOF.
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (prefix[i] > 0x7F || std::tolower(static_cast<unsigned char>(name[i])) !=
                                        std::tolower(static_cast<int>(prefix[i])))
                return false;
        return true;
    }
    // ASCII letters alike in either case, and the soft hyphen (C2 AD) ignored, as a locale's
    // collation ignores it.
    NameComparison collation(const std::vector<std::string>& names) const override {
        // The comparer takes two indices into names and answers below, at or above zero. It holds
        // names by reference, so the vector must outlive it and keep its order while it is in use.
        return [&names](std::size_t a, std::size_t b) {
            // Builds the text that is really compared: "a\xC2\xAD.jpg" and "A.jpg" both become
            // "a.jpg" and so compare as equal, which leaves the caller to settle the tie.
            auto key = [](const std::string& n) {
                std::string k;
                for (std::size_t i = 0; i < n.size(); ++i) {
                    // At the last byte compare sees one character only and cannot match the pair,
                    // so no read runs past the end. On a match, the extra step here and the loop's
                    // own step pass over both bytes.
                    if (n.compare(i, 2, "\xC2\xAD") == 0) {
                        ++i;
                        continue;
                    }
                    k += static_cast<char>(std::tolower(static_cast<unsigned char>(n[i])));
                }
                return k;
            };
            return key(names[a]).compare(key(names[b]));
        };
    }
    // Sorts errors by type: the runtime_error that check throws means an unreadable folder,
    // anything else does not. The pointer must hold an exception, because it is rethrown to find
    // its type.
    bool cannotRead(const std::exception_ptr& e) const override {
        try {
            std::rethrow_exception(e);
        } catch (const std::runtime_error&) {
            return true;
        } catch (...) {
            return false;
        }
    }

  private:
    void check(const std::string& f) const {
        if (unreadable.count(f))
            throw std::runtime_error("cannot read " + f);
    }
};

// One folder row as plain values; the defaulted comparison covers all four fields, so a wrong
// depth or open flag fails a test as surely as a wrong path.
struct RowText {
    std::string path, name;
    int depth;
    bool open;
    bool operator==(const RowText&) const = default;
};

// Copies the rows, so a list taken before an action can still be compared after the chooser has
// changed its own.
std::vector<RowText> rowsOf(const Chooser<std::string>& c) {
    std::vector<RowText> out;
    for (const auto& r : c.folderRows())
        out.push_back({r.path, r.name, r.depth, r.open});
    return out;
}

class ChooserModel : public testing::Test {
  protected:
    // Runs after the chooser has been constructed, which works because the folders are looked up
    // when a test enters one. "/media/card" gets subfolders but no files, and several tests rely
    // on its empty file list.
    void SetUp() override {
        fs.subs["/media/card/DCIM"] = {"100", "101"};
        fs.pics["/media/card/DCIM"] = {"a.jpg", "B.JPG"};
        fs.subs["/media/card"] = {"DCIM", "MISC"};
    }
    // Must stay above the chooser, which is constructed from it: members are built in the order
    // they are declared and destroyed in reverse.
    FakeFolders fs;
    Chooser<std::string> chooser{fs};
};

TEST_F(ChooserModel, RowsRunFromTheRootDownAndThenTheSubfolders) {
    // The folder is given with a trailing slash on purpose; the paths expected below have none, as
    // normalized removes it.
    EXPECT_TRUE(chooser.enter("/media/card/DCIM/", "/media/card", true));
    // The rows on the way down are open, and depth counts from the volume's root, not from "/":
    // the card is 0, DCIM 1 and its subfolders 2.
    const std::vector<RowText> expected = {{"/media/card", "/media/card", 0, true},
                                           {"/media/card/DCIM", "DCIM", 1, true},
                                           {"/media/card/DCIM/100", "100", 2, false},
                                           {"/media/card/DCIM/101", "101", 2, false}};
    EXPECT_EQ(rowsOf(chooser), expected);
    EXPECT_EQ(chooser.currentRow(), 1);
    EXPECT_EQ(chooser.folder(), "/media/card/DCIM");
    EXPECT_EQ(chooser.fileNames(), (std::vector<std::string>{"a.jpg", "B.JPG"}));

    // From the root of "/" every level is a row.
    chooser.enter("/media/card/DCIM", "/", true);
    // An ASSERT rather than an EXPECT, since the lines below index into the rows and must not run
    // on a short list.
    ASSERT_GE(chooser.folderRows().size(), 4u);
    EXPECT_EQ(rowsOf(chooser)[0], (RowText{"/", "/", 0, true}));
    EXPECT_EQ(rowsOf(chooser)[1], (RowText{"/media", "media", 1, true}));
    // The way down is "/", "/media", "/media/card", "/media/card/DCIM", so the current folder is
    // the fourth row, index 3.
    EXPECT_EQ(chooser.currentRow(), 3);
}

TEST_F(ChooserModel, AFolderThatCannotBeReadChangesNothingUnlessAtStartUp) {
    chooser.enter("/media/card/DCIM", "/media/card", true);
    // Taken before the failing call, so that the comparison shows the old rows survived and were
    // not merely rebuilt alike in number.
    const auto before = rowsOf(chooser);
    fs.unreadable.insert("/media/card/gone");
    // With true as the last argument the read error reaches the caller; the same folder entered
    // with false further down is expected to succeed with empty lists.
    EXPECT_THROW(chooser.enter("/media/card/gone", "/media/card", true), std::runtime_error);
    EXPECT_EQ(rowsOf(chooser), before);
    EXPECT_EQ(chooser.folder(), "/media/card/DCIM");
    EXPECT_EQ(chooser.fileNames().size(), 2u);

    // At start-up the way down is shown, with no subfolders and no names.
    Chooser<std::string> start{fs};
    EXPECT_TRUE(start.enter("/media/card/gone", "/media/card", false));
    EXPECT_EQ(rowsOf(start), (std::vector<RowText>{{"/media/card", "/media/card", 0, true},
                                                   {"/media/card/gone", "gone", 1, true}}));
    EXPECT_TRUE(start.fileNames().empty());
    // The file list counts as belonging to the unreadable folder, although it has no names.
    EXPECT_EQ(start.filesFolder(), "/media/card/gone");
}

TEST_F(ChooserModel, OpeningARowEntersItAndTheSameFolderKeepsItsNames) {
    chooser.enter("/media/card/DCIM", "/media/card", true);
    // Counted after the first enter, so any further read with files shows up as a difference.
    const int reads = fs.pictureReads;
    using Opened = Chooser<std::string>::Opened;
    EXPECT_EQ(chooser.openRow(chooser.currentRow()), Opened::Nothing);
    // A row past the end is answered with Nothing, the same as the current row, and does not
    // throw.
    EXPECT_EQ(chooser.openRow(99), Opened::Nothing);
    EXPECT_FALSE(chooser.enter("/media/card/DCIM", "/media/card", true))
        << "the names of the same folder are not read again";
    EXPECT_EQ(fs.pictureReads, reads);

    // Row 0 is the card itself, so this goes up one level from DCIM.
    EXPECT_EQ(chooser.openRow(0), Opened::NewFiles);
    EXPECT_EQ(chooser.folder(), "/media/card");
    // The card's subfolders DCIM and MISC now follow it at depth 1, and MISC is the last row
    // because nothing is open under DCIM any more.
    EXPECT_EQ(rowsOf(chooser).back(), (RowText{"/media/card/MISC", "MISC", 1, false}));
    // The card has no entry in pics. NewFiles above therefore means that the list was filled for
    // another folder, not that it holds any names.
    EXPECT_TRUE(chooser.fileNames().empty());
}

// Folders named as on Windows: a drive's root keeps its separator.
class DriveFolders : public FakeFolders {
  public:
    // The first three characters are the root, "C:\" for "C:\photos", and the given root is
    // ignored. Paths must begin with a drive letter, a colon and a backslash.
    std::string volumeRoot(const std::string& f, const std::string&) const override {
        return f.substr(0, 3);
    }
    // Must not shorten anything: without its separator "C:\" would no longer be the drive's root.
    std::string normalized(const std::string& f) const override { return f; }
    // Also used by the inherited contains, which asks for the separator through this virtual call.
    char separator() const override { return '\\'; }
};

TEST(ChooserModelOnDrives, TheRootKeepsItsSeparator) {
    DriveFolders fs;
    fs.subs["C:\\photos"] = {"2024"};
    Chooser<std::string> chooser{fs};
    chooser.enter("C:\\photos", "", true);
    // The root's own separator serves as the one before "photos", so the second path must not read
    // "C:\\photos" with two backslashes in the text itself.
    EXPECT_EQ(rowsOf(chooser), (std::vector<RowText>{{"C:\\", "C:\\", 0, true},
                                                     {"C:\\photos", "photos", 1, true},
                                                     {"C:\\photos\\2024", "2024", 2, false}}));
    chooser.enter("C:\\", "", true);
    // The fake lists no subfolders for "C:\", hence the root stands alone even though "C:\photos"
    // has an entry of its own.
    EXPECT_EQ(chooser.folderRows().size(), 1u);
    EXPECT_EQ(chooser.currentRow(), 0);
}

TEST(VolumeText, NameThenLabelOrSource) {
    const std::u16string label = u"CARD", empty, remote = u"\\\\server\\share";
    // The pointers tell a missing text from an empty one: a fixed volume with an empty label shows
    // "e: []", one with a null label just "e:".
    struct Row {
        VolumeKind kind;
        const std::u16string* label;
        const std::u16string* remote;
        std::u16string shown;
    };
    // A removable volume leaves its label out even when there is one, and a network volume shows
    // its remote name without brackets in place of the label.
    const Row rows[] = {
        {VolumeKind::Removable, &label, nullptr, u"e:"},
        {VolumeKind::Fixed, &label, nullptr, u"e: [card]"},
        {VolumeKind::Fixed, &empty, nullptr, u"e: []"},
        {VolumeKind::Fixed, nullptr, nullptr, u"e:"},
        {VolumeKind::Optical, &label, nullptr, u"e: [card]"},
        {VolumeKind::Ram, &label, nullptr, u"e: [card]"},
        {VolumeKind::Network, &label, &remote, u"e: \\\\server\\share"},
        {VolumeKind::Network, nullptr, nullptr, u"e:"},
    };
    // The platform's rule, here ASCII letters alone.
    auto lower = [](std::u16string& text) {
        // Changes the text in place, so "E:" and "CARD" come out as "e:" and "card"; characters
        // outside A to Z stay as they are.
        for (char16_t& c : text)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
    };
    for (const Row& r : rows)
        EXPECT_EQ(volumeText(std::u16string(u"E:"), r.kind, r.label, r.remote, lower), r.shown)
            << int(r.kind);
}

// The file list's one order: the system's with letter case ignored, made total by the names'
// code units, whatever order the folder gave them in; the selection goes with the rows.
TEST(ChooserOrder, TheSameNamesReadInAnyOrderGiveTheSameList) {
    // The first three names compare as equal, so bytes decide: "A" (41) before "a" (61), then "."
    // (2E) before C2. Digits are compared one by one, not as numbers, which puts "file10.jpg"
    // before "file2.jpg".
    const std::vector<std::string> expected = {
        "A.jpg", "a.jpg",  "a\xC2\xAD.jpg", // equal to the system: by their code units
        "b.jpg", "B2.jpg", "file10.jpg",    "file2.jpg"};
    std::vector<std::string> read = expected;
    for (int shuffle = 0; shuffle < 6; ++shuffle) {
        // Each round goes on from the order the last one left. The rotation alters the order every
        // time, even in round 5, where both swap positions work out as 5 and the swap does
        // nothing.
        std::rotate(read.begin(), read.begin() + 3, read.end());
        std::swap(read[shuffle % read.size()], read[(shuffle * 5 + 1) % read.size()]);
        SCOPED_TRACE(shuffle);
        FakeFolders fs;
        fs.pics["/p"] = read;
        // Subfolders get the same tie to settle: "A" and "a" compare as equal, and the capital
        // comes first by its code.
        fs.subs["/p"] = {"b", "A", "a"};
        Chooser<std::string> chooser{fs};
        chooser.enter("/p", "/", true);
        EXPECT_EQ(chooser.fileNames(), expected);
        std::vector<std::string> folders;
        // The open rows are the way down, "/" and "/p"; leaving them out keeps just the
        // subfolders.
        for (const auto& r : chooser.folderRows())
            if (!r.open)
                folders.push_back(r.name);
        EXPECT_EQ(folders, (std::vector<std::string>{"A", "a", "b"}));
    }
}

TEST(ChooserOrder, TheChoiceIsTheSelectedRowsInListOrder) {
    FakeFolders fs;
    // Given out of order, so the row numbers used below refer to the sorted list: a is 0, b is 1,
    // c is 2, d is 3.
    fs.pics["/p"] = {"c.jpg", "a.jpg", "b.jpg", "d.jpg"};
    fs.pics["/q"] = {"x.jpg"};
    Chooser<std::string> chooser{fs};
    chooser.enter("/p", "/", true);
    EXPECT_TRUE(chooser.choice().names.empty());
    // The later row is selected first, and the choice must still come out in list order. Each call
    // adds to the flags already set, so rows 3, 0 and 1 are all chosen.
    chooser.select(3, 3, true);
    chooser.select(0, 1, true);
    chooser.select(-5, -1, true); // outside the list: nothing
    chooser.select(4, 9, true);
    EXPECT_EQ(chooser.choice().folder, "/p");
    EXPECT_EQ(chooser.choice().names, (std::vector<std::string>{"a.jpg", "b.jpg", "d.jpg"}));
    EXPECT_TRUE(chooser.selected(1));
    EXPECT_FALSE(chooser.selected(2));
    ListEvent click;
    // Only the row is set; the other fields keep their defaults, and the result expected is that
    // of a plain click, which drops the three rows selected before.
    click.row = 2;
    chooser.on(click);
    EXPECT_EQ(chooser.choice().names, std::vector<std::string>{"c.jpg"});
    chooser.selectAll(true);
    EXPECT_EQ(chooser.choice().names.size(), 4u);
    // The same folder again keeps its rows and flags; another folder starts with none.
    EXPECT_FALSE(chooser.enter("/p", "/", true));
    EXPECT_EQ(chooser.choice().names.size(), 4u);
    chooser.enter("/q", "/", true);
    EXPECT_EQ(chooser.choice().folder, "/q");
    EXPECT_TRUE(chooser.choice().names.empty());
}

// Only names that end in ".jpg", whatever the case of its letters, are pictures: the whole name,
// so that a name whose short alias ends so ("x.jpgx" is "XJPG~1.JPG" on a FAT volume) is not.
TEST(ChooserPictures, TheRuleIsTheWholeNameEndingInJpg) {
    FakeFolders fs;
    // The near misses cover a longer ending, a second ending, a missing dot and a trailing space.
    // ".jpg" alone does count, as nothing has to stand before the ending.
    fs.pics["/p"] = {"a.jpg",     "B.JPG", "c.Jpg", "x.jpgx", "y.jpeg",
                     "z.jpg.bak", "jpg",   ".jpg",  "w.png",  "v.JPG "};
    Chooser<std::string> chooser{fs};
    chooser.enter("/p", "/", true);
    EXPECT_EQ(chooser.fileNames(), (std::vector<std::string>{".jpg", "a.jpg", "B.JPG", "c.Jpg"}));
    // The rule is also asked directly with wide names, since the fake folders only supply narrow
    // ones.
    EXPECT_TRUE(isPictureName(std::wstring(L"IMG_0001.JPG")));
    EXPECT_FALSE(isPictureName(std::wstring(L"x.jpgx")));
}

// What a sequence of clicks and keys leaves selected, where the focus is, and the request. The
// list shows three rows from `top` (ten pixels each), so that a page key moves by two.
struct SelectionStep {
    enum Kind { Input, All, Clear } kind = Input;
    // Read only for Input; the All and Clear steps call selectAll and leave it at its defaults.
    ListEvent event{};
};

SelectionStep input(ListEvent::Kind kind, Modifiers held = {}) {
    SelectionStep s;
    s.event.kind = kind;
    s.event.held = held;
    // Top row 0, three rows shown, 30 pixels high. Steps that need another view overwrite it
    // afterwards.
    s.event.view = {0, 3, 30};
    return s;
}
SelectionStep step(SelectionStep::Kind kind) {
    SelectionStep s;
    s.kind = kind;
    return s;
}
SelectionStep press(int row, bool ctrl = false, bool shift = false) {
    // Row numbers are passed on unchecked, so the table can also press at -1 and 9, outside the
    // five rows.
    SelectionStep s = input(ListEvent::Kind::Press, {ctrl, shift});
    s.event.row = row;
    return s;
}
SelectionStep doubleClick(int row, bool ctrl = false) {
    SelectionStep s = input(ListEvent::Kind::DoubleClick, {ctrl});
    s.event.row = row;
    return s;
}
SelectionStep drag(int row) {
    SelectionStep s = input(ListEvent::Kind::Move);
    s.event.row = row;
    // Inside the 30 pixels of the view, so the row number decides and not an edge. With row -1
    // this is the empty space under the last row.
    s.event.y = 5;
    return s;
}
// A drag past an edge of the list (y above or under it), which shows `shown` rows from `top`.
SelectionStep dragPast(int y, int top, int shown) {
    // Sets no row: the target has to come from y and the view.
    SelectionStep s = input(ListEvent::Kind::Move);
    s.event.y = y;
    s.event.view = {top, shown, shown * 10};
    return s;
}
// Just above the top edge at 0, while kBelow lies far under the 20 pixels that two rows take.
constexpr int kAbove = -4;
constexpr int kBelow = 1000;
SelectionStep key(Key k, bool ctrl = false, bool shift = false) {
    SelectionStep s = input(ListEvent::Kind::Key, {ctrl, shift});
    s.event.key = k;
    return s;
}
// The time comes from the table and not from a clock, so the pause between keys is exact and the
// test never has to wait.
SelectionStep type(std::u16string text, int64_t atMs, Modifiers held = {}) {
    SelectionStep s = input(ListEvent::Kind::Text, held);
    s.event.text = std::move(text);
    s.event.nowMs = atMs;
    return s;
}

// A caret of -1 means that no row has the focus yet, as after select all on a fresh list.
struct SelectionRow {
    const char* name;
    std::vector<SelectionStep> steps;
    std::vector<std::string> chosen;
    int caret;
};

// Rows 0 to 4 are a.jpg to e.jpg. Past the bottom, the target is the top plus the rows shown: 0 +
// 2 gives row 2, then 1 + 2 gives row 3. A page key moves by 3 - 1 = 2 rows. "c" at 1000 and "a"
// at 1100 search for "ca", which finds nothing; "b" at 2000 comes 900 ms later and starts a new
// name. With Ctrl and Shift, the anchor is the row last pressed with Ctrl, so rows 3 to 4 join row
// 0.
const SelectionRow kSelections[] = {
    {"a click selects the row alone", {press(3), press(1)}, {"b.jpg"}, 1},
    {"Ctrl turns a row over", {press(1), press(3, true), press(1, true)}, {"d.jpg"}, 1},
    {"Shift takes the rows from the anchor",
     {press(1), press(3, false, true)},
     {"b.jpg", "c.jpg", "d.jpg"},
     3},
    {"Shift from the anchor the other way, replacing",
     {press(4), press(2, false, true), press(1, false, true)},
     {"b.jpg", "c.jpg", "d.jpg", "e.jpg"},
     1},
    {"Ctrl and Shift add a range",
     {press(0), press(3, true), press(4, true, true)},
     {"a.jpg", "d.jpg", "e.jpg"},
     4},
    {"a drag from a press", {press(1), drag(2), drag(3)}, {"b.jpg", "c.jpg", "d.jpg"}, 3},
    {"a drag back shrinks it", {press(1), drag(4), drag(2)}, {"b.jpg", "c.jpg"}, 2},
    {"a drag takes the range alone", {press(0), press(3, true), drag(4)}, {"d.jpg", "e.jpg"}, 4},
    {"a drag under the last row reaches the last row",
     {press(2), drag(-1)},
     {"c.jpg", "d.jpg", "e.jpg"},
     4},
    {"past the bottom, a row beyond the rows shown, and on as the list scrolls",
     {press(0), dragPast(kBelow, 0, 2), dragPast(kBelow, 1, 2)},
     {"a.jpg", "b.jpg", "c.jpg", "d.jpg"},
     3},
    {"past the bottom at the end of the list, the last row",
     {press(3), dragPast(kBelow, 3, 2)},
     {"d.jpg", "e.jpg"},
     4},
    {"past the top, a row above the rows shown, and never above the first",
     {press(4), dragPast(kAbove, 3, 2), dragPast(kAbove, 0, 2)},
     {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"},
     0},
    {"a drag with no press before it does nothing", {dragPast(kBelow, 0, 2), drag(3)}, {}, -1},
    {"the first key lands on the first row", {key(Key::Down)}, {"a.jpg"}, 0},
    {"arrows move the selection", {press(1), key(Key::Down), key(Key::Down)}, {"d.jpg"}, 3},
    {"Shift and an arrow extend",
     {press(1), key(Key::Down, false, true), key(Key::Down, false, true)},
     {"b.jpg", "c.jpg", "d.jpg"},
     3},
    {"Ctrl and an arrow move the focus alone, Ctrl and Space turn its row over",
     {press(1), key(Key::Down, true), key(Key::Down, true), key(Key::Space, true)},
     {"b.jpg", "d.jpg"},
     3},
    {"End and Shift with Home",
     {press(2), key(Key::End), key(Key::Home, false, true)},
     {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"},
     0},
    {"page keys by a page less one row", {press(0), key(Key::PageDown)}, {"c.jpg"}, 2},
    {"Ctrl+A, then a click", {key(Key::A, true), press(2)}, {"c.jpg"}, 2},
    {"select all and clear",
     {step(SelectionStep::All)},
     {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"},
     -1},
    {"clear", {press(1), step(SelectionStep::Clear)}, {}, 1},
    {"a typed name selects its row alone", {press(0), type(u"d", 1000)}, {"d.jpg"}, 3},
    {"quick keys extend the name, a pause starts anew",
     {type(u"c", 1000), type(u"a", 1100), type(u"b", 2000)},
     {"b.jpg"},
     1},
    {"a name no row starts with changes nothing",
     {type(u"c", 1000), type(u"x", 1100)},
     {"c.jpg"},
     2},
    {"control characters search nothing",
     {type(u"b", 1000), type(u"\t", 1100), type(u"\x1b", 1200), type(u"\x7f", 1300)},
     {"b.jpg"},
     1},
    {"Backspace to nothing puts the focus on the first row and keeps the flags",
     {type(u"d", 1000), type(u"\b", 1100)},
     {"d.jpg"},
     0},
    {"clicks outside the rows do nothing", {press(1), press(-1), press(9)}, {"b.jpg"}, 1},
    {"a double-click is a second press",
     {press(1), press(3, true), input(ListEvent::Kind::Release), doubleClick(3, true)},
     {"b.jpg"},
     3},
    {"a move after the release drags nothing",
     {press(1), input(ListEvent::Kind::Release), drag(3)},
     {"b.jpg"},
     1},
    {"Space and A without Ctrl are no keys of the list",
     {press(1), key(Key::Space), key(Key::A), type(u"d", 1000)},
     {"d.jpg"},
     3},
    {"text with Ctrl or with Alt is a command's, with AltGr it is typed",
     {press(0), type(u"c", 1000, {true}), type(u"d", 3000, {false, false, true}),
      type(u"e", 5000, {true, false, true, true})},
     {"e.jpg"},
     4},
};

TEST(ChooserSelection, ClicksKeysAndTypedNamesAsTheSystemsListsTakeThem) {
    FakeFolders fs;
    // Deliberately unsorted, so a step that used the folder's order instead of the list's would
    // pick other names.
    fs.pics["/p"] = {"e.jpg", "c.jpg", "a.jpg", "d.jpg", "b.jpg"};
    for (const SelectionRow& r : kSelections) {
        SCOPED_TRACE(r.name);
        // A new chooser for each table row, so that no anchor, drag or half-typed name carries
        // over into the next one.
        Chooser<std::string> chooser{fs};
        chooser.enter("/p", "/", true);
        for (const SelectionStep& s : r.steps) {
            switch (s.kind) {
            case SelectionStep::Input:
                chooser.on(s.event);
                break;
            case SelectionStep::All:
                chooser.selectAll(true);
                break;
            case SelectionStep::Clear:
                chooser.selectAll(false);
                break;
            }
        }
        EXPECT_EQ(chooser.choice().names, r.chosen);
        // The folder is given even when no name is chosen, as in the "clear" row.
        EXPECT_EQ(chooser.choice().folder, "/p");
        EXPECT_EQ(chooser.caret(), r.caret);
    }
}

TEST(ChooserSelection, RunsAreWhatTheListDraws) {
    FakeFolders fs;
    fs.pics["/p"] = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};
    Chooser<std::string> chooser{fs};
    chooser.enter("/p", "/", true);
    chooser.select(0, 1, true);
    chooser.select(3, 3, true);
    chooser.select(5, 5, true);
    // Both ends of a run are inclusive, so a single row is {3, 3}, and neighbouring rows join into
    // one pair.
    EXPECT_EQ(chooser.selectedRuns(), (std::vector<std::pair<int, int>>{{0, 1}, {3, 3}, {5, 5}}));
    chooser.selectAll(true);
    EXPECT_EQ(chooser.selectedRuns(), (std::vector<std::pair<int, int>>{{0, 5}}));
}

// What each input gives a list, in turn: whether the list took it, what to draw, where its
// caret and its view's top go (the view following each change, two rows shown), what opened.
struct ChangeStep {
    const char* name;
    ListEvent event;
    bool taken;
    // Empty when nothing has to be drawn, which is not the same as the input being refused: a
    // release is taken and redraws nothing.
    std::optional<ChooserChange> redraw;
    // A top of -1 leaves the view where it is; a caret of -1 stands for no caret, or for an input
    // the list did not take.
    int caret, top;
    Opened opened = Opened::Nothing;
    bool drags = false;
};

// The view is left unset because runChanges puts in the current one before each step.
ListEvent listEvent(ListId list, ListEvent::Kind kind, int row = -1, Modifiers held = {}) {
    ListEvent e;
    e.list = list;
    e.kind = kind;
    e.row = row;
    e.held = held;
    return e;
}
ListEvent keyEvent(ListId list, Key key, Modifiers held = {}) {
    ListEvent e = listEvent(list, ListEvent::Kind::Key, -1, held);
    e.key = key;
    return e;
}
ListEvent textEvent(ListId list, std::u16string text, int64_t atMs) {
    ListEvent e = listEvent(list, ListEvent::Kind::Text);
    e.text = std::move(text);
    e.nowMs = atMs;
    return e;
}

void runChanges(Chooser<std::string>& chooser, const std::vector<ChangeStep>& steps) {
    // Two rows of ten pixels. The view lives across the steps, so the expected tops depend on the
    // order of the table, and a step moved or removed alters those after it.
    ListView view{0, 2, 20};
    for (const ChangeStep& s : steps) {
        SCOPED_TRACE(s.name);
        ListEvent event = s.event;
        event.view = view;
        const ListChange change = chooser.on(event);
        EXPECT_EQ(change.taken, s.taken);
        EXPECT_EQ(change.redraw, s.redraw);
        EXPECT_EQ(change.caret, s.caret);
        EXPECT_EQ(change.top, s.top);
        EXPECT_EQ(change.opened, s.opened);
        // The other list has to change exactly when a step brought new files, so the tables do not
        // spell it out.
        EXPECT_EQ(change.otherList, s.opened == Opened::NewFiles);
        EXPECT_EQ(change.drags, s.drags);
        // The reset comes before the change's own top is applied. When Enter opens 101CANON, the
        // top goes back to 0 and then to 1, so that row 2 shows; in the other order the 1 would be
        // lost.
        if (change.opened != Opened::Nothing)
            view.top = 0; // the list filled anew
        if (change.top >= 0)
            view.top = change.top;
    }
}

// The folder list: the highlight starts on the current folder, moves by keys and typed names
// (the names, not what the rows draw before them) and by a press; Enter and a double-click
// open; Space and Ctrl+A are no keys of its own, and it has no drag.
TEST_F(ChooserModel, TheFolderListsInputAndWhatItChanges) {
    // 100CANON and 101CANON share a beginning, so typing "1" stops at row 2, and "01" added 100 ms
    // later makes "101" and goes on to row 3.
    fs.subs["/media/card/DCIM"] = {"100CANON", "101CANON", "MISC"};
    chooser.enter("/media/card/DCIM", "/media/card", true);
    // The table's first Down is counted from this row, so a different start would make the steps
    // after it meaningless.
    ASSERT_EQ(chooser.highlightedRow(), 1);
    constexpr ListId F = ListId::Folders;
    constexpr auto H = ChooserChange::Highlight;
    using K = ListEvent::Kind;
    // The rows: the card, DCIM, then 100CANON, 101CANON and MISC.
    runChanges(
        chooser,
        {
            {"Down", keyEvent(F, Key::Down), true, H, 2, 1},
            {"End", keyEvent(F, Key::End, {true}), true, H, 4, 3},
            {"a typed name", textEvent(F, u"1", 1000), true, H, 2, 2},
            {"extended quickly", textEvent(F, u"01", 1100), true, H, 3, -1},
            {"Enter searches nothing", textEvent(F, u"\r", 1200), false, std::nullopt, -1, -1},
            {"Ctrl+Space", keyEvent(F, Key::Space, {true}), false, std::nullopt, -1, -1},
            {"Ctrl+A", keyEvent(F, Key::A, {true}), false, std::nullopt, -1, -1},
            {"another key", keyEvent(F, Key::Other), false, std::nullopt, -1, -1},
            {"a press", listEvent(F, K::Press, 0), true, H, 0, 0},
            {"a drag", listEvent(F, K::Move, 3), true, std::nullopt, 0, -1},
            {"a release", listEvent(F, K::Release, 3), true, std::nullopt, 0, -1},
            {"Down again", keyEvent(F, Key::Down), true, H, 1, -1},
            {"Down again", keyEvent(F, Key::Down), true, H, 2, 1},
            {"Down again", keyEvent(F, Key::Down), true, H, 3, 2},
            // Now the card, DCIM and 101CANON: its row is the third, under the two shown.
            {"Enter opens the highlighted folder", keyEvent(F, Key::Enter), true,
             ChooserChange::Names, 2, 1, Opened::NewFiles},
            {"a double-click on the current folder", listEvent(F, K::DoubleClick, 2), true, H, 2,
             -1},
            {"a double-click under the rows", listEvent(F, K::DoubleClick, -1), true, std::nullopt,
             2, -1},
            {"a double-click opens its row", listEvent(F, K::DoubleClick, 1), true,
             ChooserChange::Names, 1, -1, Opened::NewFiles},
            {"a Backspace after a pause", textEvent(F, u"\b", 5000), true, H, 0, -1},
        });
    // The double-click on row 1 went back up from 101CANON to DCIM. The Backspace after it moved
    // the highlight to row 0 without opening anything.
    EXPECT_EQ(chooser.folder(), "/media/card/DCIM");

    fs.unreadable.insert("/media/card/DCIM/MISC");
    const auto before = rowsOf(chooser);
    // The rows are the card, DCIM, 100CANON, 101CANON and MISC, which makes row 4 the folder just
    // marked unreadable.
    ListEvent open = listEvent(F, K::DoubleClick, 4);
    // The read error passes out through on, so whoever hands input to the chooser must be ready to
    // catch it.
    EXPECT_THROW(chooser.on(open), std::runtime_error);
    EXPECT_EQ(rowsOf(chooser), before) << "a folder that cannot be read changes no row";
    EXPECT_EQ(chooser.folder(), "/media/card/DCIM");
}

// The file list: a press and a double-click select and start a drag that a release ends; a
// move selects only in a drag; Enter is the window's.
TEST_F(ChooserModel, TheFileListsChangesSayWhatToDrawAndWhereItsTopGoes) {
    fs.pics["/p"] = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    chooser.enter("/p", "/", true);
    constexpr ListId F = ListId::Files;
    constexpr auto S = ChooserChange::Selection;
    using K = ListEvent::Kind;
    ListEvent under = listEvent(F, K::Move, -1);
    // The press on row 1 leaves rows 0 and 1 in view, so the drag reaches row 0 + 2 = 2 and the
    // top moves to 1 to show it. The same event after the release must do nothing.
    under.y = 500; // past the bottom edge
    runChanges(
        chooser,
        {
            {"a move with no press", listEvent(F, K::Move, 1), true, std::nullopt, -1, -1},
            {"a press", listEvent(F, K::Press, 1), true, S, 1, -1, Opened::Nothing, true},
            {"a drag past the bottom", under, true, S, 2, 1, Opened::Nothing, true},
            {"a release", listEvent(F, K::Release, 2), true, std::nullopt, 2, -1},
            {"a move after it", under, true, std::nullopt, 2, -1},
            {"End", keyEvent(F, Key::End), true, S, 4, 3},
            {"Enter", keyEvent(F, Key::Enter), false, std::nullopt, -1, -1},
            {"Home with Ctrl moves the focus alone", keyEvent(F, Key::Home, {true}), true, S, 0, 0},
            {"a double-click", listEvent(F, K::DoubleClick, 1), true, S, 1, -1, Opened::Nothing,
             true},
        });
    // End had selected e.jpg and Ctrl with Home kept it; the double-click then selects its own row
    // alone.
    EXPECT_EQ(chooser.choice().names, std::vector<std::string>{"b.jpg"});
}

// The volumes: the one of a folder is the longest root that holds it; choosing another enters
// its folder; one that cannot be read changes nothing, and the selector shows the lists' again.
TEST_F(ChooserModel, VolumesChosenAndAVolumeThatCannotBeRead) {
    fs.subs["/"] = {"media"};
    // "/" holds every folder here, so "/media/card/DCIM" matches two roots, and the longer one,
    // row 1, must win.
    chooser.setVolumes({{"/", "/", VolumeKind::Fixed},
                        {"/media/card", "/media/card", VolumeKind::Removable},
                        {"/mnt/nas", "/mnt/nas server:/x", VolumeKind::Network}});
    // This form takes no root; it is found among the volumes set above, which therefore have to be
    // set first.
    chooser.enter("/media/card/DCIM", false);
    EXPECT_EQ(chooser.volumeRow(), 1);
    EXPECT_EQ(chooser.root(), "/media/card");
    using Opened = Chooser<std::string>::Opened;
    EXPECT_EQ(chooser.chooseVolume(1), Opened::Nothing) << "the lists' volume already";
    fs.unreadable.insert("/mnt/nas");
    const auto before = rowsOf(chooser);
    // A flag is set before the failing choice, so that the test can tell a kept selection from an
    // emptied one.
    chooser.select(0, 0, true);
    EXPECT_THROW(chooser.chooseVolume(2), std::runtime_error);
    EXPECT_EQ(chooser.volumeRow(), 1);
    EXPECT_EQ(rowsOf(chooser), before);
    EXPECT_EQ(chooser.choice().names, std::vector<std::string>{"a.jpg"}) << "the flags stay";
    EXPECT_EQ(chooser.chooseVolume(0), Opened::NewFiles);
    EXPECT_EQ(chooser.volumeRow(), 0);
    EXPECT_EQ(chooser.folder(), "/");
    // There are three volumes, so row 7 is outside the list and is ignored without an error.
    EXPECT_EQ(chooser.chooseVolume(7), Opened::Nothing);
}

TEST(FolderRowPlace, TheNameStandsByItsPictureAtEveryDepth) {
    // Depth 0 checks the bare left margin, and 1 and 4 check that the indent grows by the same
    // amount per level.
    for (int depth : {0, 1, 4}) {
        const FolderRowPlace place = folderRowPlace(depth);
        EXPECT_EQ(place.icon, depth * kFolderIndent + kFolderIconLeft);
        // Measured from the icon and not from the row's edge, so the gap between picture and name
        // is the same at every depth.
        EXPECT_EQ(place.text, place.icon + place.iconSide + kFolderTextGap) << depth;
    }
}

} // namespace
