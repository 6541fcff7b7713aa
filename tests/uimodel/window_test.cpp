// The window as data: the layout table, the message boxes' policy, the chooser model and the
// drive selector's texts. Built for Linux and for Windows.
#include "uimodel/chooser.h"
#include "uimodel/layout.h"
#include "uimodel/messagebox.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace jr::uimodel;

// The main window's control table, the message box rules, the folder and file chooser and the
// drive texts are checked as plain data. Layout tests walk mainWindowControls and compare it with
// the names and labels derived from it. Box tests pass kinds and button flags to boxPolicy and
// feed the result to resultOfAccessKey. Chooser tests fill a FakeFolders in memory, call enter on
// a Chooser built over it, then read back rows, names and selection; the folders have to be filled
// before enter, which is when they are read.
TEST(Layout, TabOrderRunsFromTheFolderListToTheLastButton) {
    std::vector<std::string> order;
    for (const ControlSpec& c : mainWindowControls())
        if (c.takesFocus)
            order.push_back(c.name);
    // The table's own order is the tab order, so moving an entry in the table changes how Tab
    // travels through the window.
    const std::vector<std::string> expected = {
        "DirectoryListBox1", "FileListBox1", "DriveComboBox1", "SpinEdit1",
        "SpinEdit2",         "Button1",      "Button2",        "Button3"};
    EXPECT_EQ(order, expected);
}

TEST(Layout, EveryControlHasItsOwnNameAndLiesInTheClientArea) {
    std::set<std::string> names;
    const auto controls = mainWindowControls();
    for (int i = 0; i < kControlCount; ++i) {
        const ControlSpec& c = controls[i];
        // insert reports false for a name already in the set, which is how a duplicate is caught.
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_GE(c.rect.left, 0) << c.name;
        EXPECT_GE(c.rect.top, 0) << c.name;
        // Equality is allowed: a control may reach the right or bottom edge exactly, since left +
        // width is the first column past it.
        EXPECT_LE(c.rect.left + c.rect.width, kMainWindowRect.width) << c.name;
        EXPECT_LE(c.rect.top + c.rect.height, kMainWindowRect.height) << c.name;
        // Labels and buttons say what they are; limit fields start with a value.
        const bool captioned = c.cls == ControlClass::Label || c.cls == ControlClass::Button ||
                               c.cls == ControlClass::LimitField;
        // Checked both ways: a control of these three classes must have a caption, and one of
        // another class must have a null pointer.
        EXPECT_EQ(c.caption != nullptr, captioned) << c.name;
    }
    // The control constants double as indexes into the table, so an entry's position must agree
    // with its constant. Both captions are wrapped in strings to compare the text and not the
    // pointers.
    EXPECT_EQ(std::u16string(controls[SpinEdit1].caption), u"800");
    EXPECT_EQ(std::u16string(controls[SpinEdit2].caption), u"600");
    // The hinted controls: the file list, both limit fields and the three buttons.
    std::vector<std::string> hinted;
    for (const ControlSpec& c : controls)
        if (c.hint)
            hinted.push_back(c.name);
    EXPECT_EQ(hinted, (std::vector<std::string>{"FileListBox1", "SpinEdit1", "SpinEdit2", "Button1",
                                                "Button2", "Button3"}));
}

// What a screen reader says of each control that takes the focus: a limit field its label's
// caption, a button its caption, a list or the drive selector a short name of what it holds.
TEST(Layout, EveryControlThatTakesTheFocusHasAnAccessibleName) {
    const auto controls = mainWindowControls();
    std::map<std::string, std::u16string> names;
    for (int i = 0; i < kControlCount; ++i) {
        const ControlSpec& c = controls[i];
        // A null name is the answer for a control that does not take the focus; the test below it
        // keeps null out of the string assignment, where it would be undefined.
        const char16_t* name = accessibleName(i);
        EXPECT_EQ(name != nullptr, c.takesFocus) << c.name;
        if (name)
            names[c.name] = name;
        if (c.cls == ControlClass::Button) {
            EXPECT_EQ(std::u16string(name), std::u16string(c.caption)) << c.name;
        }
        if (c.cls == ControlClass::LimitField) {
            // This must be fatal: labelOf gives -1 when there is no label, and the next lines use
            // its result as an index.
            ASSERT_GE(labelOf(i), 0) << c.name;
            EXPECT_EQ(controls[labelOf(i)].cls, ControlClass::Label) << c.name;
            EXPECT_EQ(std::u16string(name), std::u16string(controls[labelOf(i)].caption)) << c.name;
        } else {
            EXPECT_EQ(labelOf(i), -1) << c.name;
        }
    }
    // Looking up a missing key in the map yields an empty string, so an absent name shows up as an
    // ordinary mismatch.
    EXPECT_EQ(names["SpinEdit1"], u"Новая ширина:");
    EXPECT_EQ(names["SpinEdit2"], u"Новая высота:");
    EXPECT_EQ(names["DirectoryListBox1"], u"Папки");
    EXPECT_EQ(names["FileListBox1"], u"Рисунки");
    EXPECT_EQ(names["DriveComboBox1"], u"Диск");
}

struct PolicyRow {
    const char* name;
    BoxKind kind;
    int buttons;
    // The caption handed to boxPolicy; the title at the end is what must come out. An empty
    // caption gives the kind's own title, such as "Confirm".
    std::u16string caption;
    std::vector<std::u16string> captions;
    // An index into the buttons as they are laid out, whereas cancelResult is a result code and
    // need not belong to a button.
    int defaultButton;
    int cancelResult;
    std::u16string title;
};

class Policy : public testing::TestWithParam<PolicyRow> {};

TEST_P(Policy, ButtonsDefaultAndCancel) {
    const PolicyRow& row = GetParam();
    const BoxPolicy p = boxPolicy(row.kind, row.buttons, row.caption);
    std::vector<std::u16string> captions;
    // The captions are gathered in the policy's order, so the comparison checks which buttons
    // there are and how they are arranged.
    for (const BoxButton& b : p.buttons)
        captions.push_back(b.caption);
    EXPECT_EQ(captions, row.captions);
    EXPECT_EQ(p.defaultButton, row.defaultButton);
    EXPECT_EQ(p.cancelResult, row.cancelResult);
    EXPECT_EQ(p.caption, row.title);
}

// The buttons come in as combined flags, so the order they are written in is lost: mbOK | mbYes
// still gives Yes, then OK. OK is the default wherever it is present, at index 2 after Yes and No,
// and otherwise the first button is. Cancelling gives No if there is such a button, else OK, and
// mrCancel when there is neither.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Policy,
    testing::Values(
        PolicyRow{"Confirmation",
                  BoxKind::Confirmation,
                  mbYes | mbNo,
                  u"",
                  {u"&Yes", u"&No"},
                  0,
                  mrNo,
                  u"Confirm"},
        PolicyRow{"Information", BoxKind::Information, mbOK, u"", {u"OK"}, 0, mrOk, u"Information"},
        PolicyRow{"OkWinsDefault",
                  BoxKind::Confirmation,
                  mbYes | mbNo | mbOK,
                  u"",
                  {u"&Yes", u"&No", u"OK"},
                  2,
                  mrNo,
                  u"Confirm"},
        PolicyRow{"OrderIsFixed",
                  BoxKind::Confirmation,
                  mbOK | mbYes,
                  u"",
                  {u"&Yes", u"OK"},
                  1,
                  mrOk,
                  u"Confirm"},
        PolicyRow{
            "ErrorTakesItsCaption", BoxKind::Error, mbOK, u"Title", {u"OK"}, 0, mrOk, u"Title"},
        PolicyRow{"YesAloneClosesAsCancel",
                  BoxKind::Confirmation,
                  mbYes,
                  u"",
                  {u"&Yes"},
                  0,
                  mrCancel,
                  u"Confirm"}),
    [](const testing::TestParamInfo<PolicyRow>& info) { return std::string(info.param.name); });

// The two boxes' rules for the full stop differ: the error display adds one only after a
// character above "."; the start-up box whenever the message does not end in ".".
struct StopRow {
    const char* name;
    // One message with its two expected forms, so that a row shows side by side where the rules
    // part.
    std::u16string message, display, startupLine;
};

void PrintTo(const StopRow& row, std::ostream* os) {
    *os << row.name;
}

class FullStop : public ::testing::TestWithParam<StopRow> {};

TEST_P(FullStop, EachBoxByItsOwnRule) {
    const StopRow& r = GetParam();
    EXPECT_TRUE(errorDisplayText(r.message) == r.display);
    // The address is written as eight upper-case hex digits padded with zeros, so 0x1a2b becomes
    // 00001A2B, and a line break follows the message too.
    EXPECT_TRUE(startupErrorText(u"E", u"m", 0x1a2b, r.message) ==
                u"Exception E in module m at 00001A2B.\n" + r.startupLine + u"\n");
}

// The bracket row separates the rules: ")" is 0x29, below "." at 0x2E, so the error display adds
// nothing while the start-up box adds a stop. An empty message gets no stop from either.
INSTANTIATE_TEST_SUITE_P(
    Table, FullStop,
    ::testing::Values(StopRow{"Letter", u"Cannot open", u"Cannot open.", u"Cannot open."},
                      StopRow{"Stop", u"Done.", u"Done.", u"Done."},
                      StopRow{"Bracket", u"Failed (2)", u"Failed (2)", u"Failed (2)."},
                      StopRow{"Empty", u"", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Policy, AccessKeysAndTheConfirmation) {
    const BoxPolicy p = boxPolicy(BoxKind::Confirmation, mbYes | mbNo | mbOK);
    // The keys come from the "&" marks in the captions, so a button without one cannot be reached
    // this way; 0 means that no button answers to the key.
    EXPECT_EQ(resultOfAccessKey(p, u'Y'), mrYes);
    EXPECT_EQ(resultOfAccessKey(p, u'N'), mrNo);
    EXPECT_EQ(resultOfAccessKey(p, u'O'), 0) << "OK carries no access key";
    EXPECT_EQ(resultOfAccessKey(boxPolicy(BoxKind::Information, mbOK), u'Y'), 0)
        << "no Yes button, no Yes";
    // The key is given in upper case whatever the caption has, and an "&" with nothing after it
    // marks no key.
    EXPECT_EQ(accessKey(u"&yes"), u'Y');
    EXPECT_EQ(accessKey(u"trailing&"), 0);
    EXPECT_TRUE(confirmed(mrYes));
    for (int other : {int(mrNo), int(mrCancel), int(mrOk)})
        EXPECT_FALSE(confirmed(other)) << other;
}

// Folders of a made-up volume: what each lists, and which cannot be read.
class FakeFolders : public FolderSystem<std::string> {
  public:
    // Both maps are keyed by full folder path. A path that is missing from them reads as an empty
    // folder, not as an error.
    std::map<std::string, std::vector<std::string>> subs, pics;
    // Paths listed here make subfolders and pictures throw, and tests may add to them after the
    // chooser has been built.
    std::set<std::string> unreadable;
    // Mutable because pictures is const; a read that throws is not counted, since the check comes
    // first.
    mutable int pictureReads = 0;

    std::vector<std::string> subfolders(const std::string& f) const override {
        check(f);
        // The function is const, so the map's operator[], which may insert, cannot be used.
        return subs.count(f) ? subs.at(f) : std::vector<std::string>{};
    }
    std::vector<std::string> pictures(const std::string& f) const override {
        check(f);
        ++pictureReads;
        return pics.count(f) ? pics.at(f) : std::vector<std::string>{};
    }
    std::string normalized(const std::string& f) const override {
        std::string out = f;
        // The size test keeps "/" itself from being stripped to nothing: "/media/card/DCIM/" loses
        // its last character, "/" stays.
        while (out.size() > 1 && out.back() == '/')
            out.pop_back();
        return out;
    }
    std::string volumeRoot(const std::string& f, const std::string& given) const override {
        // rfind from position 0 can match at the start alone, so this asks whether f begins with
        // given. With given "/media/card", the folder "/media/card/DCIM" keeps that root; an empty
        // or unrelated one falls back to "/".
        return given.empty() || f.rfind(given, 0) != 0 ? std::string("/") : given;
    }
    bool sameFolder(const std::string& a, const std::string& b) const override { return a == b; }
    char separator() const override { return '/'; }
    // ASCII letters alike in either case, and the soft hyphen (C2 AD) ignored, as a locale's
    // collation ignores it.
    NameComparison collation(const std::vector<std::string>& names) const override {
        // The names are captured by reference, so the vector must outlive the returned comparison;
        // a and b are indexes into it.
        return [&names](std::size_t a, std::size_t b) {
            auto key = [](const std::string& n) {
                std::string k;
                for (std::size_t i = 0; i < n.size(); ++i) {
                    if (n.compare(i, 2, "\xC2\xAD") == 0) {
                        // The soft hyphen takes two bytes: this steps over the first and the
                        // loop's own increment over the second.
                        ++i;
                        continue;
                    }
                    // The cast to unsigned char is needed because tolower is undefined for
                    // negative values, which bytes above 0x7F become where char is signed.
                    k += static_cast<char>(std::tolower(static_cast<unsigned char>(n[i])));
                }
                return k;
            };
            // Negative, zero or positive as with compare; zero means that the collation cannot
            // tell the names apart, as with "A.jpg" and "a.jpg".
            return key(names[a]).compare(key(names[b]));
        };
    }
    bool cannotRead(const std::exception_ptr& e) const override {
        try {
            // Rethrowing is the way to learn the type behind an exception_ptr. A runtime_error,
            // which check throws, counts as an unreadable folder; other exceptions do not.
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

// The parts of a folder row the tests compare, copied out so that whole lists can be compared with
// the defaulted equality.
struct RowText {
    std::string path, name;
    int depth;
    bool open;
    bool operator==(const RowText&) const = default;
};

std::vector<RowText> rowsOf(const Chooser<std::string>& c) {
    std::vector<RowText> out;
    for (const auto& r : c.folderRows())
        out.push_back({r.path, r.name, r.depth, r.open});
    return out;
}

class ChooserModel : public testing::Test {
  protected:
    // The chooser already exists when the folders are filled in here; that works because it reads
    // them later, through fs, on enter.
    void SetUp() override {
        fs.subs["/media/card/DCIM"] = {"100", "101"};
        fs.pics["/media/card/DCIM"] = {"a.jpg", "B.JPG"};
        fs.subs["/media/card"] = {"DCIM", "MISC"};
    }
    // Must be declared before the chooser, which is constructed from it: members are built in
    // order and destroyed in reverse.
    FakeFolders fs;
    Chooser<std::string> chooser{fs};
};

TEST_F(ChooserModel, RowsRunFromTheRootDownAndThenTheSubfolders) {
    // The trailing separator is there on purpose: the rows and folder() below must show the path
    // without it.
    EXPECT_TRUE(chooser.enter("/media/card/DCIM/", "/media/card", true));
    // The root row is named by its whole path, the others by their last part. Rows on the way down
    // are open; the subfolders come after them, closed and one level deeper.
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
    // Fatal because the next lines index the rows. From "/" the way down is "/", "media", "card",
    // "DCIM", which makes DCIM row 3.
    ASSERT_GE(chooser.folderRows().size(), 4u);
    EXPECT_EQ(rowsOf(chooser)[0], (RowText{"/", "/", 0, true}));
    EXPECT_EQ(rowsOf(chooser)[1], (RowText{"/media", "media", 1, true}));
    EXPECT_EQ(chooser.currentRow(), 3);
}

TEST_F(ChooserModel, AFolderThatCannotBeReadChangesNothingUnlessAtStartUp) {
    chooser.enter("/media/card/DCIM", "/media/card", true);
    // A copy taken before the failing call, so that the rows can be compared with it afterwards.
    const auto before = rowsOf(chooser);
    fs.unreadable.insert("/media/card/gone");
    // With true as the last argument an unreadable folder throws, and the rows, folder and names
    // must all stay as they were.
    EXPECT_THROW(chooser.enter("/media/card/gone", "/media/card", true), std::runtime_error);
    EXPECT_EQ(rowsOf(chooser), before);
    EXPECT_EQ(chooser.folder(), "/media/card/DCIM");
    EXPECT_EQ(chooser.fileNames().size(), 2u);

    // At start-up the way down is shown, with no subfolders and no names.
    Chooser<std::string> start{fs};
    // With false the same folder is entered without a throw, and filesFolder names it although no
    // names could be read.
    EXPECT_TRUE(start.enter("/media/card/gone", "/media/card", false));
    EXPECT_EQ(rowsOf(start), (std::vector<RowText>{{"/media/card", "/media/card", 0, true},
                                                   {"/media/card/gone", "gone", 1, true}}));
    EXPECT_TRUE(start.fileNames().empty());
    EXPECT_EQ(start.filesFolder(), "/media/card/gone");
}

TEST_F(ChooserModel, OpeningARowEntersItAndTheSameFolderKeepsItsNames) {
    chooser.enter("/media/card/DCIM", "/media/card", true);
    // The counter is compared again below, which shows that a repeated enter did not go back to
    // the folder at all.
    const int reads = fs.pictureReads;
    using Opened = Chooser<std::string>::Opened;
    // The current row is already open, and row 99 does not exist; both are answered with Nothing
    // and not with an error.
    EXPECT_EQ(chooser.openRow(chooser.currentRow()), Opened::Nothing);
    EXPECT_EQ(chooser.openRow(99), Opened::Nothing);
    EXPECT_FALSE(chooser.enter("/media/card/DCIM", "/media/card", true))
        << "the names of the same folder are not read again";
    EXPECT_EQ(fs.pictureReads, reads);

    // Row 0 is "/media/card", which has subfolders but no pictures, so NewFiles is reported even
    // though the new list is empty.
    EXPECT_EQ(chooser.openRow(0), Opened::NewFiles);
    EXPECT_EQ(chooser.folder(), "/media/card");
    EXPECT_EQ(rowsOf(chooser).back(), (RowText{"/media/card/MISC", "MISC", 1, false}));
    EXPECT_TRUE(chooser.fileNames().empty());
}

// Folders named as on Windows: a drive's root keeps its separator.
class DriveFolders : public FakeFolders {
  public:
    std::string volumeRoot(const std::string& f, const std::string&) const override {
        // The first three characters, "C:\", are the root, with the separator included.
        return f.substr(0, 3);
    }
    // Left as it is, because stripping the end of "C:\" would lose the separator that belongs to
    // the root.
    std::string normalized(const std::string& f) const override { return f; }
    char separator() const override { return '\\'; }
};

TEST(ChooserModelOnDrives, TheRootKeepsItsSeparator) {
    DriveFolders fs;
    fs.subs["C:\\photos"] = {"2024"};
    Chooser<std::string> chooser{fs};
    chooser.enter("C:\\photos", "", true);
    // The root already ends in a separator, so the next level must be joined without a second one:
    // "C:\photos".
    EXPECT_EQ(rowsOf(chooser), (std::vector<RowText>{{"C:\\", "C:\\", 0, true},
                                                     {"C:\\photos", "photos", 1, true},
                                                     {"C:\\photos\\2024", "2024", 2, false}}));
    chooser.enter("C:\\", "", true);
    // Nothing is listed under "C:\" itself, so the root row stands alone.
    EXPECT_EQ(chooser.folderRows().size(), 1u);
    EXPECT_EQ(chooser.currentRow(), 0);
}

TEST(VolumeText, NameThenLabelOrSource) {
    const std::u16string label = u"CARD", empty, remote = u"\\\\server\\share";
    struct Row {
        VolumeKind kind;
        // Null and empty differ: a null label adds nothing to the name, while an empty one still
        // shows as "[]".
        const std::u16string* label;
        const std::u16string* remote;
        std::u16string shown;
    };
    // A removable drive shows its name alone even when a label is given. A network drive shows its
    // source in place of the label, and the bare name when there is no source.
    const Row rows[] = {
        {VolumeKind::Removable, &label, nullptr, u"e:"},
        {VolumeKind::Fixed, &label, nullptr, u"e: [CARD]"},
        {VolumeKind::Fixed, &empty, nullptr, u"e: []"},
        {VolumeKind::Fixed, nullptr, nullptr, u"e:"},
        {VolumeKind::Optical, &label, nullptr, u"e: [CARD]"},
        {VolumeKind::Ram, &label, nullptr, u"e: [CARD]"},
        {VolumeKind::Network, &label, &remote, u"e: \\\\server\\share"},
        {VolumeKind::Network, nullptr, nullptr, u"e:"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(volumeText(std::u16string(u"e:"), r.kind, r.label, r.remote), r.shown)
            << int(r.kind);
}

// The file list's one order: the system's with letter case ignored, made total by the names'
// code units, whatever order the folder gave them in; the selection goes with the rows.
TEST(ChooserOrder, TheSameNamesReadInAnyOrderGiveTheSameList) {
    // Case is ignored first, so "b.jpg" precedes "B2.jpg" because "." is below "2", and "file10"
    // precedes "file2" because digits compare one by one. Names that are equal so far go by code
    // units: "A" (0x41) before "a" (0x61).
    const std::vector<std::string> expected = {
        "A.jpg", "a.jpg",  "a\xC2\xAD.jpg", // equal to the system: by their code units
        "b.jpg", "B2.jpg", "file10.jpg",    "file2.jpg"};
    std::vector<std::string> read = expected;
    for (int shuffle = 0; shuffle < 6; ++shuffle) {
        // The rounds are fixed, not random, so a failure can be repeated; each one starts from the
        // order the round before left behind.
        std::rotate(read.begin(), read.begin() + 3, read.end());
        std::swap(read[shuffle % read.size()], read[(shuffle * 5 + 1) % read.size()]);
        SCOPED_TRACE(shuffle);
        FakeFolders fs;
        fs.pics["/p"] = read;
        fs.subs["/p"] = {"b", "A", "a"};
        // A new chooser each round, so that no list kept from an earlier order can make the test
        // pass.
        Chooser<std::string> chooser{fs};
        chooser.enter("/p", "/", true);
        EXPECT_EQ(chooser.fileNames(), expected);
        std::vector<std::string> folders;
        // Open rows are the way down, here "/" and "/p"; what remains are the subfolders, which
        // must follow the same order as the files.
        for (const auto& r : chooser.folderRows())
            if (!r.open)
                folders.push_back(r.name);
        EXPECT_EQ(folders, (std::vector<std::string>{"A", "a", "b"}));
    }
}

TEST(ChooserOrder, TheChoiceIsTheSelectedRowsInListOrder) {
    FakeFolders fs;
    fs.pics["/p"] = {"c.jpg", "a.jpg", "b.jpg", "d.jpg"};
    fs.pics["/q"] = {"x.jpg"};
    Chooser<std::string> chooser{fs};
    chooser.enter("/p", "/", true);
    EXPECT_TRUE(chooser.choice().names.empty());
    // Rows count in the sorted list, a, b, c, d, and both ends of a range are included. Picking d
    // first and then a to b still gives a, b, d, since the choice follows the list and not the
    // order of picking.
    chooser.select(3, 3, true);
    chooser.select(0, 1, true);
    chooser.select(-5, -1, true); // outside the list: nothing
    chooser.select(4, 9, true);
    EXPECT_EQ(chooser.choice().folder, "/p");
    EXPECT_EQ(chooser.choice().names, (std::vector<std::string>{"a.jpg", "b.jpg", "d.jpg"}));
    EXPECT_TRUE(chooser.selected(1));
    EXPECT_FALSE(chooser.selected(2));
    // Row 2 is c.jpg; the three rows selected before lose their flags.
    chooser.selectOnly(2);
    EXPECT_EQ(chooser.choice().names, std::vector<std::string>{"c.jpg"});
    chooser.selectAll(true);
    EXPECT_EQ(chooser.choice().names.size(), 4u);
    // The same folder again keeps its rows and flags; another folder starts with none.
    EXPECT_FALSE(chooser.enter("/p", "/", true));
    EXPECT_EQ(chooser.choice().names.size(), 4u);
    chooser.enter("/q", "/", true);
    // The folder and the names of the choice change together, so no name from "/p" can be paired
    // with "/q".
    EXPECT_EQ(chooser.choice().folder, "/q");
    EXPECT_TRUE(chooser.choice().names.empty());
}
