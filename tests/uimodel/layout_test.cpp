// The window's layout table: the tab order, every control's own name and place, and what a
// screen reader says of each. Built for Linux and for Windows.
#include "uimodel/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace jr::uimodel;

TEST(Layout, TabOrderRunsFromTheFolderListToTheLastButton) {
    std::vector<std::string> order;
    for (const ControlSpec& c : mainWindowControls())
        if (c.takesFocus)
            order.push_back(c.name);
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
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_GE(c.rect.left, 0) << c.name;
        EXPECT_GE(c.rect.top, 0) << c.name;
        EXPECT_LE(c.rect.left + c.rect.width, kMainWindowRect.width) << c.name;
        EXPECT_LE(c.rect.top + c.rect.height, kMainWindowRect.height) << c.name;
        // Labels and buttons say what they are; limit fields start with a value.
        const bool captioned = c.cls == ControlClass::Label || c.cls == ControlClass::Button ||
                               c.cls == ControlClass::LimitField;
        EXPECT_EQ(c.caption != nullptr, captioned) << c.name;
    }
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
        const char16_t* name = accessibleName(i);
        EXPECT_EQ(name != nullptr, c.takesFocus) << c.name;
        if (name)
            names[c.name] = name;
        if (c.cls == ControlClass::Button) {
            EXPECT_EQ(std::u16string(name), std::u16string(c.caption)) << c.name;
        }
        if (c.cls == ControlClass::LimitField) {
            ASSERT_GE(labelOf(i), 0) << c.name;
            EXPECT_EQ(controls[labelOf(i)].cls, ControlClass::Label) << c.name;
            EXPECT_EQ(std::u16string(name), std::u16string(controls[labelOf(i)].caption)) << c.name;
        } else {
            EXPECT_EQ(labelOf(i), -1) << c.name;
        }
    }
    EXPECT_EQ(names["SpinEdit1"], u"Новая ширина:");
    EXPECT_EQ(names["SpinEdit2"], u"Новая высота:");
    EXPECT_EQ(names["DirectoryListBox1"], u"Папки");
    EXPECT_EQ(names["FileListBox1"], u"Рисунки");
    EXPECT_EQ(names["DriveComboBox1"], u"Диск");
}
