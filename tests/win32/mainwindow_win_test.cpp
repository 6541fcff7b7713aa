// The Windows window as its user meets it, driven through its own message loop on a display:
// places, the limit fields' keys and length, the boxes' Enter and Esc, the focus coming back
// after a box and after another window, the taskbar entry, the hint timing.
#include "application.h"
#include "fakes.h"
#include "importhook.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "progressform.h"
#include "testkit.h"
#include "testutil.h"
#include "write_gate_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <commctrl.h>
#include <oleacc.h>
#include <windows.h>

using namespace jr;
using namespace jr::win;
using namespace jrtest;

namespace {

constexpr int kAllRenames = 1000000;

int gBeeps = 0;
BOOL WINAPI countBeep(UINT) {
    ++gBeeps;
    return TRUE;
}

std::wstring textOf(HWND w) {
    std::wstring s(static_cast<std::size_t>(::GetWindowTextLengthW(w)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(::GetWindowTextW(w, s.data(), static_cast<int>(s.size()))));
    return s;
}

// A key as the keyboard sends it, with the modifiers held while it is taken.
void pressKey(HWND target, UINT key, std::initializer_list<UINT> held = {}) {
    BYTE state[256];
    ::GetKeyboardState(state);
    for (UINT m : held)
        state[m] = 0x80;
    ::SetKeyboardState(state);
    const LPARAM lp = 1 | (static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16);
    ::PostMessageW(target, WM_KEYDOWN, key, lp);
}

void releaseModifiers() {
    BYTE state[256];
    ::GetKeyboardState(state);
    for (UINT m : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_LCONTROL, VK_RMENU})
        state[m] = 0;
    ::SetKeyboardState(state);
}

// The visible top-level windows of this thread, by their titles: what a step that waited in vain
// saw last.
std::string windowsShown() {
    std::string out;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM to) {
            if (::IsWindowVisible(w)) {
                wchar_t title[128] = L"";
                ::GetWindowTextW(w, title, 128);
                char narrow[384] = "";
                ::WideCharToMultiByte(CP_UTF8, 0, title, -1, narrow, sizeof narrow, nullptr,
                                      nullptr);
                *reinterpret_cast<std::string*>(to) += std::string(" \"") + narrow + "\"";
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out.empty() ? " none" : out;
}

// A step of a script: what it waits for, and the action that is taken once that is there.
struct Step {
    const char* waitsFor;
    std::function<bool()> take;
};

// Steps taken one per tick of a thread timer, also while a box runs its own loop; a step that
// returns false is taken again at the next tick. A step still waiting after kBound fails the test
// with what it waited for and the windows it saw; the script then lets the run go and closes
// every window the test opened, so that the box loops return and the test ends within seconds.
class Script {
  public:
    static constexpr auto kBound = std::chrono::seconds(30);

    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
        current_ = this;
        since_ = std::chrono::steady_clock::now();
        timer_ = ::SetTimer(nullptr, 0, 60, tick);
    }
    ~Script() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool finished() const { return next_ == steps_.size(); }

  private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        Script* s = current_;
        if (!s || s->finished())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (s->gaveUp_) {
            if (now - s->since_ > kBound) {
                std::fprintf(stderr, "FAIL: the windows did not close after the script gave up\n");
                std::fflush(stderr);
                std::abort();
            }
            unstick();
            return;
        }
        if (s->steps_[s->next_].take()) {
            ++s->next_;
            s->since_ = now;
        } else if (now - s->since_ > kBound) {
            ADD_FAILURE() << "waited " << kBound.count() << " s for "
                          << s->steps_[s->next_].waitsFor
                          << "; the windows shown:" << windowsShown();
            s->gaveUp_ = true;
            s->since_ = now;
            unstick();
        }
    }
    // Every picture let through, and every window but the main one closed.
    static void unstick() {
        allowRenames(kAllRenames);
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND w, LPARAM) {
                wchar_t cls[64] = L"";
                ::GetClassNameW(w, cls, 64);
                if (::IsWindowVisible(w) && ::GetWindow(w, GW_OWNER) &&
                    std::wstring(cls) != L"TForm1")
                    ::PostMessageW(w, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    }
    static inline Script* current_ = nullptr;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::chrono::steady_clock::time_point since_;
    bool gaveUp_ = false;
    UINT_PTR timer_ = 0;
};

// A file's bytes by its wide name, which the narrow code page may not hold.
void writeWide(const std::wstring& path, const std::vector<uint8_t>& data) {
    FILE* f = ::_wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}
std::vector<uint8_t> readWide(const std::wstring& path) {
    std::vector<uint8_t> out;
    if (FILE* f = ::_wfopen(path.c_str(), L"rb")) {
        uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return out;
}

// The text of a list box's row, as it shows it.
std::wstring shownName(HWND list, int row) {
    std::wstring s(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, row, 0)) + 1,
                   L'\0');
    s.resize(static_cast<std::size_t>(
        ::SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(s.data()))));
    return s;
}

// The count in a progress caption "Изменено рисунков: N из M", or -1.
int countIn(const std::wstring& caption) {
    const std::wstring head = L"Изменено рисунков: ";
    if (caption.rfind(head, 0) != 0)
        return -1;
    return std::stoi(caption.substr(head.size()));
}

// A step that answers the box that ends a run, once it shows, keeping its text.
Step answerInformation(std::wstring& text) {
    return {"the box that ends the run", [&text] {
                HWND info = ::FindWindowW(nullptr, L"Information");
                if (!info || !::IsWindowVisible(info))
                    return false;
                text = textOf(::GetDlgItem(info, 1000));
                pressKey(::GetFocus(), VK_RETURN);
                return true;
            }};
}

// The open box of the application, if any.
HWND openBox() {
    for (const wchar_t* caption : {L"Confirm", L"Information"})
        if (HWND w = ::FindWindowW(nullptr, caption); w && ::IsWindowVisible(w))
            return w;
    return nullptr;
}

class FormWindows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        hookImports({{"MessageBeep", reinterpret_cast<void*>(countBeep)}});
        // Every picture goes through unless a test holds its run.
        installWriteGate((std::filesystem::temp_directory_path() /
                          (L"jr-write-gate-" + std::to_wstring(::GetCurrentProcessId())))
                             .wstring());
        allowRenames(kAllRenames);
    }
    void SetUp() override {
        writeBytes(dir_.file("a.jpg"), {0xFF, 0xD8});
        ::SetCurrentDirectoryW(dir_.path().wstring().c_str());
        form_ = std::make_unique<TForm1>();
        setMainWindow(form_->Handle());
        form_->Show(SW_SHOWNORMAL);
        ::SetForegroundWindow(form_->Handle());
        pump(200);
        gBeeps = 0;
    }
    void TearDown() override {
        allowRenames(kAllRenames);
        releaseModifiers();
        setMainWindow(nullptr);
        form_.reset();
        pump(50);
        ::SetCurrentDirectoryW(L"C:\\");
    }

    // A new window on folder, shown, in place of the one there was.
    void openIn(const std::filesystem::path& folder) {
        ::SetCurrentDirectoryW(folder.wstring().c_str());
        setMainWindow(nullptr);
        form_ = std::make_unique<TForm1>();
        setMainWindow(form_->Handle());
        form_->Show(SW_SHOWNORMAL);
        pump(100);
    }
    // A long run's pictures, each enlarged to 4000 x 3000.
    static std::vector<uint8_t> longRunPicture() {
        testkit::Fixture fixture;
        fixture.width = 800;
        fixture.height = 600;
        fixture.pixel = testkit::cameraLike;
        return testkit::makeJpeg(fixture);
    }
    static constexpr int kCount = 40;
    // The pictures a long run puts in place before the next one is held at the write gate.
    static constexpr int kLetThrough = 2;
    // kCount copies of picture in folder, the window open there with all of them chosen and both
    // limits 4000; gives the file of each.
    std::function<std::filesystem::path(int)> startLongRun(const TempDir& folder,
                                                           const std::vector<uint8_t>& picture) {
        const std::filesystem::path at = folder.path();
        auto fileOf = [at](int i) {
            wchar_t n[16];
            ::swprintf(n, 16, L"p%02d.jpg", i);
            return at / n;
        };
        for (int i = 0; i < kCount; ++i)
            writeBytes(fileOf(i).string(), picture);
        openIn(at);
        form_->Button2Click();
        for (HWND field : {form_->SpinEdit1, form_->SpinEdit2})
            ::SetWindowTextW(field, L"4000");
        return fileOf;
    }
    // The window goes and the process leaves the folder it was in, so that it can be removed.
    void leave() {
        setMainWindow(nullptr);
        form_.reset();
        pump(50);
        ::SetCurrentDirectoryW(dir_.path().wstring().c_str());
    }

    // Runs the window's own loop for a while.
    void pump(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        MSG msg;
        while (std::chrono::steady_clock::now() < end) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                processMessage(form_ ? form_->Handle() : nullptr, msg);
            ::Sleep(5);
        }
    }
    // The place of a control in the window's client area.
    RECT placeOf(HWND control) {
        RECT r;
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(nullptr, form_->Handle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    TempDir dir_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(FormWindows, ControlsStandWhereTheLayoutPutsThem) {
    struct Row {
        const char* name;
        HWND control;
        RECT place;
    };
    const Row rows[] = {
        {"DirectoryListBox1", form_->DirectoryListBox1, {0, 24, 145, 121}},
        {"FileListBox1", form_->FileListBox1, {144, 0, 289, 121}},
        {"DriveComboBox1", form_->DriveComboBox1, {0, 0, 145, 19}},
        {"Button1", form_->Button1, {88, 208, 201, 233}},
        {"Button2", form_->Button2, {8, 128, 105, 153}},
        {"Button3", form_->Button3, {160, 128, 289, 153}},
    };
    for (const Row& row : rows) {
        const RECT r = placeOf(row.control);
        EXPECT_TRUE(r.left == row.place.left && r.top == row.place.top &&
                    r.right == row.place.right && r.bottom == row.place.bottom)
            << row.name << " at " << r.left << "," << r.top << " " << r.right - r.left << "x"
            << r.bottom - r.top;
    }
}

// A layout value at a DPI, rounded half away from zero as the system rounds.
int atDpi(int pixels, int dpi) {
    return (pixels * dpi + 48) / 96;
}

// The DPI the test is run at, where the runner says so; 0 when it does not.
int expectedDpi() {
    const char* dpi = std::getenv("JR_DPI");
    return dpi ? std::atoi(dpi) : 0;
}

// The limit fields' arrows, in the order made: the first field's up and down, the second's.
std::vector<HWND> arrowsOf(HWND form) {
    std::vector<HWND> found;
    for (HWND w = ::GetWindow(form, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        wchar_t cls[64] = L"";
        ::GetClassNameW(w, cls, 64);
        if (std::wstring(cls) == L"TSpinButton")
            found.push_back(w);
    }
    return found;
}

// Every place and size of the window is the layout table's at dpi: the client area, each
// control (a label as wide as its caption needs, at least), the limit fields' edits and arrows,
// the rows and the font.
void expectLaidOutAt(const TForm1& form, const std::function<RECT(HWND)>& placeOf, int dpi) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    RECT client;
    ::GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, atDpi(295, dpi));
    EXPECT_EQ(client.bottom, atDpi(239, dpi));
    const HWND byIndex[] = {form.Label1,       form.Label2,         form.DirectoryListBox1,
                            form.FileListBox1, form.DriveComboBox1, form.SpinEdit1,
                            form.SpinEdit2,    form.Button1,        form.Button2,
                            form.Button3};
    const auto controls = uimodel::mainWindowControls();
    const std::vector<HWND> arrows = arrowsOf(form.Handle());
    ASSERT_EQ(arrows.size(), 4u);
    for (int i = 0; i < uimodel::kControlCount; ++i) {
        const uimodel::ControlSpec& c = controls[i];
        SCOPED_TRACE(c.name);
        const RECT r = placeOf(byIndex[i]);
        const int left = atDpi(c.rect.left, dpi), top = atDpi(c.rect.top, dpi),
                  width = atDpi(c.rect.width, dpi), height = atDpi(c.rect.height, dpi);
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
        EXPECT_EQ(r.bottom - r.top, height);
        if (c.cls == uimodel::ControlClass::Label) {
            EXPECT_GE(r.right - r.left, width);
        } else if (c.cls == uimodel::ControlClass::LimitField) {
            const int arrow = atDpi(16, dpi);
            EXPECT_EQ(r.right - r.left, width - arrow) << "the edit";
            const int field = i == uimodel::SpinEdit1 ? 0 : 1;
            const RECT up = placeOf(arrows[field * 2]), down = placeOf(arrows[field * 2 + 1]);
            const RECT wantUp{left + width - arrow, top, left + width, top + height / 2};
            const RECT wantDown{left + width - arrow, top + height / 2, left + width,
                                top + height / 2 * 2};
            EXPECT_TRUE(::EqualRect(&up, &wantUp)) << "up arrow at " << up.left << "," << up.top
                                                   << " to " << up.right << "," << up.bottom;
            EXPECT_TRUE(::EqualRect(&down, &wantDown))
                << "down arrow at " << down.left << "," << down.top << " to " << down.right << ","
                << down.bottom;
        } else {
            EXPECT_EQ(r.right - r.left, width);
        }
    }
    EXPECT_EQ(::SendMessageW(form.DirectoryListBox1, LB_GETITEMHEIGHT, 0, 0), atDpi(16, dpi));
    EXPECT_EQ(::SendMessageW(form.DriveComboBox1, CB_GETITEMHEIGHT, 0, 0), atDpi(16, dpi));
    EXPECT_EQ(::SendMessageW(form.FileListBox1, LB_GETITEMHEIGHT, 0, 0), atDpi(13, dpi));
    for (HWND control : {form.Label1, form.SpinEdit2, form.Button3, form.FileListBox1}) {
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)),
                     sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -atDpi(11, dpi)) << "the font";
    }
    for (auto [which, size] : {std::pair{ICON_SMALL, 16}, std::pair{ICON_BIG, 32}}) {
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(
            reinterpret_cast<HICON>(::SendMessageW(form.Handle(), WM_GETICON, which, 0)), &info));
        BITMAP bitmap{};
        ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, atDpi(size, dpi)) << "the icon of " << size;
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
    }
}

// The window at the screen's DPI, and at another DPI once moved to a monitor of that scale:
// whatever the system offers, the client area is the layout's there.
TEST_F(FormWindows, EveryPlaceIsTheLayoutAtTheScreensDpi) {
    const int dpi = static_cast<int>(::GetDpiForWindow(form_->Handle()));
    if (expectedDpi()) {
        ASSERT_EQ(dpi, expectedDpi()) << "the screen is not at the DPI the test is run at";
    }
    const auto place = [this](HWND w) { return placeOf(w); };
    expectLaidOutAt(*form_, place, dpi);

    const int other = dpi == 96 ? 144 : 96;
    SIZE size{};
    ASSERT_TRUE(::SendMessageW(form_->Handle(), 0x02E4 /* WM_GETDPISCALEDSIZE */, other,
                               reinterpret_cast<LPARAM>(&size)));
    RECT was;
    ::GetWindowRect(form_->Handle(), &was);
    RECT offered{was.left + 10, was.top + 20, was.left + 10 + size.cx, was.top + 20 + size.cy};
    ::SendMessageW(form_->Handle(), WM_DPICHANGED, MAKEWPARAM(other, other),
                   reinterpret_cast<LPARAM>(&offered));
    pump(100);
    RECT now;
    ::GetWindowRect(form_->Handle(), &now);
    EXPECT_EQ(now.left, offered.left);
    EXPECT_EQ(now.top, offered.top);
    expectLaidOutAt(*form_, place, other);
}

// The manifest takes effect: the program is aware of each monitor's DPI, and its controls are
// those of Common Controls 6, drawn in the system's visual style.
TEST_F(FormWindows, ManifestBringsDpiAwarenessAndVisualStyles) {
    EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    // Only Common Controls 6's buttons know their ideal size.
    SIZE ideal{};
    EXPECT_TRUE(
        ::SendMessageW(form_->Button1, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
}

// The centre of a window and of the work area of the monitor it is on.
POINT centreOf(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
void expectCentredOnWorkArea(HWND box, HWND owner) {
    RECT placed{};
    ::GetWindowRect(box, &placed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor));
    const POINT box_ = centreOf(placed), area = centreOf(monitor.rcWork);
    EXPECT_LE(std::abs(box_.x - area.x), 1) << "across";
    EXPECT_LE(std::abs(box_.y - area.y), 1) << "down";
}

// A box is laid out at the owner's DPI, centred on the work area of the owner's monitor, and
// made again at a new DPI where the system moves it, its focus kept.
TEST_F(FormWindows, BoxesAreScaledToTheWindowsDpiAndFollowItsChanges) {
    const int dpi = static_cast<int>(::GetDpiForWindow(form_->Handle()));
    const int other = dpi == 96 ? 144 : 96;
    RECT button{}, icon{}, movedButton{}, moved{};
    HWND focusAfter = nullptr, noAfter = nullptr;
    const RECT offered{40, 30, 400, 200};
    auto iconOf = [](HWND box) {
        RECT r{};
        for (HWND w = ::GetWindow(box, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
            if ((::GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                ::SendMessageW(w, WM_GETDLGCODE, 0, 0) == DLGC_STATIC)
                ::GetWindowRect(w, &r);
        return r;
    };
    Script script({{"the box with the focus on Yes",
                    [&] {
                        const HWND box = openBox();
                        if (!box || ::GetFocus() != ::GetDlgItem(box, IDYES))
                            return false;
                        ::GetWindowRect(::GetDlgItem(box, IDYES), &button);
                        icon = iconOf(box);
                        expectCentredOnWorkArea(box, form_->Handle());
                        // The focus on No, then a move to a monitor of the other scale.
                        ::SetFocus(::GetDlgItem(box, IDNO));
                        ::SendMessageW(box, WM_DPICHANGED, MAKEWPARAM(other, other),
                                       reinterpret_cast<LPARAM>(&offered));
                        return true;
                    }},
                   {"the box at the new DPI with the focus on No", [&] {
                        const HWND box = openBox();
                        noAfter = ::GetDlgItem(box, IDNO);
                        if (!box || ::GetFocus() != noAfter)
                            return false;
                        focusAfter = ::GetFocus();
                        ::GetWindowRect(::GetDlgItem(box, IDYES), &movedButton);
                        ::GetWindowRect(box, &moved);
                        pressKey(::GetFocus(), 'N');
                        return true;
                    }}});
    messageDlg(form_->Handle(), L"Продолжить?", MsgKind::Confirmation, mbYes | mbNo);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(button.right - button.left, atDpi(75, dpi));
    EXPECT_EQ(button.bottom - button.top, atDpi(25, dpi));
    EXPECT_EQ(icon.right - icon.left, atDpi(32, dpi));
    EXPECT_EQ(icon.bottom - icon.top, atDpi(32, dpi));
    SCOPED_TRACE("after the change to " + std::to_string(other) + " DPI");
    EXPECT_EQ(movedButton.right - movedButton.left, atDpi(75, other));
    EXPECT_EQ(movedButton.bottom - movedButton.top, atDpi(25, other));
    EXPECT_EQ(moved.left, offered.left);
    EXPECT_EQ(moved.top, offered.top);
    EXPECT_EQ(focusAfter, noAfter) << "the focus stays on the button it was on";
}

// What a screen reader says of each control: a limit field's label, which also stands right
// before it in the z-order, a button's caption, a list what it holds; the hint as description.
TEST_F(FormWindows, ControlsHaveTheirAccessibleNames) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    struct Row {
        HWND control;
        const wchar_t *name, *description;
        long role;
    };
    const Row rows[] = {
        {form_->DirectoryListBox1, L"Папки", nullptr, ROLE_SYSTEM_LIST},
        {form_->FileListBox1, L"Рисунки",
         L"Отметьте файлы удерживая клавишу Ctrl и щелкая левой кнопкой мыши", ROLE_SYSTEM_LIST},
        {form_->DriveComboBox1, L"Диск", nullptr, ROLE_SYSTEM_COMBOBOX},
        {form_->SpinEdit1, L"Новая ширина:", L"Введите максимальную ширину нового размера",
         ROLE_SYSTEM_TEXT},
        {form_->SpinEdit2, L"Новая высота:", L"Введите максимальную высоту нового размера",
         ROLE_SYSTEM_TEXT},
        {form_->Button1, L"Изменить размер", nullptr, ROLE_SYSTEM_PUSHBUTTON},
        {form_->Button2, L"Выделить все", L"Нажатию кнопки приведёт к отметке всех файлов папки",
         ROLE_SYSTEM_PUSHBUTTON},
        {form_->Button3, L"Снять отметку со всех", nullptr, ROLE_SYSTEM_PUSHBUTTON},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(toUtf8(row.name));
        IAccessible* object = nullptr;
        ASSERT_EQ(::AccessibleObjectFromWindow(row.control, OBJID_CLIENT, __uuidof(IAccessible),
                                               reinterpret_cast<void**>(&object)),
                  S_OK);
        VARIANT self;
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr, description = nullptr;
        EXPECT_EQ(object->get_accName(self, &name), S_OK);
        EXPECT_EQ(std::wstring(name ? name : L""), row.name);
        object->get_accDescription(self, &description);
        if (row.description) {
            EXPECT_EQ(std::wstring(description ? description : L""), row.description);
        }
        VARIANT role;
        ::VariantInit(&role);
        EXPECT_EQ(object->get_accRole(self, &role), S_OK);
        EXPECT_EQ(role.lVal, row.role) << "the role a screen reader says";
        ::SysFreeString(name);
        ::SysFreeString(description);
        object->Release();
    }
    EXPECT_EQ(::GetWindow(form_->SpinEdit1, GW_HWNDPREV), form_->Label1);
    EXPECT_EQ(::GetWindow(form_->SpinEdit2, GW_HWNDPREV), form_->Label2);

    // The limit fields' arrows are a spin control's: buttons named by the way they go, which
    // take no focus; one given it hands it on to its field.
    const std::vector<HWND> arrows = arrowsOf(form_->Handle());
    ASSERT_EQ(arrows.size(), 4u);
    const HWND fieldOf[] = {form_->SpinEdit1, form_->SpinEdit1, form_->SpinEdit2, form_->SpinEdit2};
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        SCOPED_TRACE("arrow " + std::to_string(i));
        IAccessible* object = nullptr;
        ASSERT_EQ(::AccessibleObjectFromWindow(arrows[i], OBJID_CLIENT, __uuidof(IAccessible),
                                               reinterpret_cast<void**>(&object)),
                  S_OK);
        VARIANT self, role, state;
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        ::VariantInit(&role);
        ::VariantInit(&state);
        BSTR name = nullptr;
        EXPECT_EQ(object->get_accName(self, &name), S_OK);
        EXPECT_EQ(std::wstring(name ? name : L""), i % 2 == 0 ? L"Больше" : L"Меньше");
        EXPECT_EQ(object->get_accRole(self, &role), S_OK);
        EXPECT_EQ(role.lVal, ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(object->get_accState(self, &state), S_OK);
        EXPECT_FALSE(state.lVal & STATE_SYSTEM_FOCUSABLE) << std::hex << state.lVal;
        ::SysFreeString(name);
        object->Release();
        ::SetFocus(arrows[i]);
        EXPECT_EQ(::GetFocus(), fieldOf[i]);
    }

    // The file list says that it takes several rows.
    auto stateOf = [](HWND w, LONG object) {
        IAccessible* a = nullptr;
        VARIANT self, state;
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        ::VariantInit(&state);
        if (::AccessibleObjectFromWindow(w, object, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&a)) != S_OK)
            return -1L;
        a->get_accState(self, &state);
        a->Release();
        return state.vt == VT_I4 ? state.lVal : -1L;
    };
    const long files = stateOf(form_->FileListBox1, OBJID_CLIENT);
    EXPECT_TRUE(files & STATE_SYSTEM_MULTISELECTABLE) << std::hex << files;
    EXPECT_TRUE(files & STATE_SYSTEM_EXTSELECTABLE) << std::hex << files;
    // The main window is a window named by its caption, its inside a client.
    IAccessible* window = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(form_->Handle(), OBJID_WINDOW, __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&window)),
              S_OK);
    VARIANT self, role;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    ::VariantInit(&role);
    BSTR title = nullptr;
    EXPECT_EQ(window->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_WINDOW);
    EXPECT_EQ(window->get_accName(self, &title), S_OK);
    EXPECT_EQ(std::wstring(title ? title : L""), L"Изменение размера группы JPG рисунков");
    ::SysFreeString(title);
    window->Release();
    IAccessible* client = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(form_->Handle(), OBJID_CLIENT, __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&client)),
              S_OK);
    ::VariantInit(&role);
    EXPECT_EQ(client->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_CLIENT);
    client->Release();
    ::CoUninitialize();
}

// After a change of drive the folder is written as the system gives it at start-up, the drive
// letter upper case, in the chooser's state and in the folder list's root alike.
TEST_F(FormWindows, DriveChangeKeepsTheSystemsFormOfTheFolder) {
    const int count = static_cast<int>(::SendMessageW(form_->DriveComboBox1, CB_GETCOUNT, 0, 0));
    const std::string start = form_->runRequest().folder;
    ASSERT_GE(start.size(), 3u);
    int other = -1;
    wchar_t letter = 0;
    for (int i = 0; i < count && other < 0; ++i) {
        wchar_t text[MAX_PATH] = L"";
        ::SendMessageW(form_->DriveComboBox1, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        if (static_cast<wchar_t>(::towupper(text[0])) != static_cast<wchar_t>(start[0])) {
            other = i;
            letter = static_cast<wchar_t>(::towupper(text[0]));
        }
    }
    if (other < 0)
        GTEST_SKIP() << "a single drive";
    ::SendMessageW(form_->DriveComboBox1, CB_SETCURSEL, other, 0);
    ::SendMessageW(form_->Handle(), WM_COMMAND,
                   MAKEWPARAM(::GetDlgCtrlID(form_->DriveComboBox1), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(form_->DriveComboBox1));
    pump(100);
    const std::string now = form_->runRequest().folder;
    ASSERT_GE(now.size(), 3u) << now;
    EXPECT_EQ(static_cast<wchar_t>(now[0]), letter) << now;
    EXPECT_EQ(now.substr(1, 2), ":\\") << now;
    wchar_t root[MAX_PATH] = L"";
    ::SendMessageW(form_->DirectoryListBox1, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(root));
    EXPECT_EQ(root[0], letter);
}

// A limit field refuses Enter as it refuses a letter or a space: with the default sound, and
// nothing else happens; a digit is taken without a sound.
TEST_F(FormWindows, LimitFieldRefusesEnterWithTheBeep) {
    struct Row {
        const char* name;
        UINT key;
        int beeps;
    };
    const Row rows[] = {
        {"Enter", VK_RETURN, 1}, {"Letter", 'A', 1}, {"Space", VK_SPACE, 1}, {"Digit", '5', 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::SetWindowTextW(form_->SpinEdit1, L"800");
        ::SetFocus(form_->SpinEdit1);
        ::SendMessageW(form_->SpinEdit1, EM_SETSEL, 3, 3);
        gBeeps = 0;
        pressKey(form_->SpinEdit1, row.key);
        pump(150);
        EXPECT_EQ(gBeeps, row.beeps);
        EXPECT_EQ(openBox(), nullptr) << "no run starts";
        EXPECT_EQ(textOf(form_->SpinEdit1), row.beeps ? L"800" : L"8005");
    }
}

TEST_F(FormWindows, LimitFieldHoldsTextOfAnyLength) {
    const std::wstring longText(40000, L'7');
    ::SendMessageW(form_->SpinEdit2, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    ::SendMessageW(form_->SpinEdit2, EM_REPLACESEL, FALSE,
                   reinterpret_cast<LPARAM>(longText.c_str()));
    EXPECT_EQ(::GetWindowTextLengthW(form_->SpinEdit2), 40000);
}

// Enter and Esc answer a box only with no Shift or Ctrl held.
TEST_F(FormWindows, EnterAndEscAnswerABoxOnlyWithoutModifiers) {
    struct Row {
        const char* name;
        UINT key, modifier;
        int result; // of the same key without the modifier
    };
    const Row rows[] = {{"ShiftEnter", VK_RETURN, VK_SHIFT, 6},
                        {"CtrlEnter", VK_RETURN, VK_CONTROL, 6},
                        {"ShiftEsc", VK_ESCAPE, VK_SHIFT, 7},
                        {"CtrlEsc", VK_ESCAPE, VK_CONTROL, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool openAfterModified = false;
        Script script({{"the box",
                        [&] {
                            if (!openBox())
                                return false;
                            pressKey(::GetFocus(), row.key, {row.modifier});
                            return true;
                        }},
                       {"the key with the modifier taken", [&] {
                            releaseModifiers();
                            openAfterModified = openBox() != nullptr;
                            if (openAfterModified)
                                pressKey(::GetFocus(), row.key);
                            return true;
                        }}});
        const int result =
            messageDlg(form_->Handle(), L"Продолжить?", MsgKind::Confirmation, mbYes | mbNo);
        EXPECT_TRUE(openAfterModified) << "the box was answered with the modifier held";
        EXPECT_EQ(result, row.result);
    }
}

// The control that had the focus has it again after the run's confirmation is answered, and
// after the user has been in another window.
TEST_F(FormWindows, FocusComesBackToTheControlThatHadIt) {
    for (HWND control : {form_->SpinEdit2, form_->FileListBox1, form_->Button3}) {
        ::SetFocus(control);
        pump(50);
        ASSERT_EQ(::GetFocus(), control);
        Script script({{"the confirmation box", [&] {
                            if (!openBox())
                                return false;
                            pressKey(::GetFocus(), 'N');
                            return true;
                        }}});
        form_->Button1Click();
        pump(150);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(::GetFocus(), control) << "after the confirmation";
    }

    ::SetFocus(form_->SpinEdit1);
    HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500,
                                   400, 120, 60, nullptr, nullptr, nullptr, nullptr);
    ::SetActiveWindow(other);
    pump(100);
    EXPECT_NE(::GetFocus(), form_->SpinEdit1) << "the other window took the focus";
    ::SetActiveWindow(form_->Handle());
    pump(100);
    EXPECT_EQ(::GetFocus(), form_->SpinEdit1) << "after another window";
    ::DestroyWindow(other);
}

// The taskbar entry is the application's: its window owns the main window and carries the
// application title; minimising the main window minimises the application, and restoring it
// brings the window back.
TEST_F(FormWindows, TaskbarEntryIsTheApplications) {
    const HWND owner = ::GetWindow(form_->Handle(), GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(textOf(owner), L"Изменение размера JPG рисунков");
    EXPECT_EQ(::GetWindow(owner, GW_OWNER), nullptr);
    EXPECT_TRUE(::IsWindowVisible(owner));
    EXPECT_EQ(::GetWindowLongW(form_->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(textOf(form_->Handle()), L"Изменение размера группы JPG рисунков");

    ::SendMessageW(form_->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump(100);
    EXPECT_TRUE(::IsIconic(owner));
    EXPECT_FALSE(::IsWindowVisible(form_->Handle()));
    ::SendMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0); // as the taskbar restores it
    pump(100);
    EXPECT_FALSE(::IsIconic(owner));
    EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
}

// A hint comes after the pointer has rested 500 ms, also when it moves on from another hinted
// control, and goes 2500 ms later.
TEST_F(FormWindows, HintsKeepTheirTimingFromControlToControl) {
    HWND tips = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM out) {
            wchar_t cls[64] = L"";
            ::GetClassNameW(w, cls, 64);
            if (std::wstring(cls) == TOOLTIPS_CLASSW) {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tips));
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(::SendMessageW(tips, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
    EXPECT_EQ(::SendMessageW(tips, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 500);
    EXPECT_EQ(::SendMessageW(tips, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 2500);
}

// The progress box is centred on the work area of the window's monitor, at the window's DPI,
// and laid out again at a new DPI where the system moves it.
void expectProgressBoxFollowsDpi(HWND box, HWND window) {
    const int dpi = static_cast<int>(::GetDpiForWindow(window));
    expectCentredOnWorkArea(box, window);
    for (const int at : {dpi == 96 ? 144 : 96, dpi}) {
        SCOPED_TRACE("the progress box at " + std::to_string(at) + " DPI");
        const RECT offered{50, 60, 300, 200};
        ::SendMessageW(box, WM_DPICHANGED, MAKEWPARAM(at, at), reinterpret_cast<LPARAM>(&offered));
        RECT client{}, placed{}, bar{};
        ::GetClientRect(box, &client);
        ::GetWindowRect(box, &placed);
        ::GetWindowRect(::GetDlgItem(box, 1002), &bar);
        EXPECT_EQ(client.right, atDpi(uimodel::kProgressClient.width, at));
        EXPECT_EQ(client.bottom, atDpi(uimodel::kProgressClient.height, at));
        EXPECT_EQ(placed.left, offered.left);
        EXPECT_EQ(placed.top, offered.top);
        EXPECT_EQ(bar.right - bar.left, atDpi(uimodel::kProgressBar.width, at));
        EXPECT_EQ(bar.bottom - bar.top, atDpi(uimodel::kProgressBar.height, at));
        LOGFONTW font{};
        ::GetObjectW(
            reinterpret_cast<HFONT>(::SendMessageW(::GetDlgItem(box, IDCANCEL), WM_GETFONT, 0, 0)),
            sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -atDpi(11, at)) << "the stop button's font";
    }
}

// A long run from the window: the window's thread answers the system's own hang test all along
// the run (the boxes before and after it are the system's; Wine without a window manager waits
// two seconds whenever one is hidden), the progress box comes after half a second with the count
// in its caption, and its button, Esc, closing it, and closing the main window stop the run after
// the picture being written, with exactly the pictures counted written. The run is held at the
// write gate on any machine: two pictures are put in place, and the third waits at its rename
// until the stop has been taken.
TEST_F(FormWindows, LongRunStaysAnsweringAndStops) {
    enum How { Button, Escape, CloseBox, CloseWindow };
    const std::pair<How, const char*> rows[] = {
        {Button, "Button"}, {Escape, "Escape"}, {CloseBox, "CloseBox"}, {CloseWindow, "Window"}};
    const std::vector<uint8_t> picture = longRunPicture();
    for (const auto& [how, name] : rows) {
        SCOPED_TRACE(name);
        TempDir many;
        const auto fileOf = startLongRun(many, picture);
        const HWND window = form_->Handle();
        allowRenames(renamedSoFar() + kLetThrough);

        // The system's own hang test from another thread, while the run works: every ping
        // answered within a second, a gap a user would already see (the system calls a window
        // hung after five); the longest wait is reported.
        const WindowRunWatcher& watcher = form_->runWatcher();
        std::atomic<bool> done{false};
        std::atomic<int> pings{0}, unanswered{0};
        std::atomic<long> longestMs{0};
        std::thread pinger([&] {
            while (!done) {
                const bool before = uimodel::running(watcher.phase());
                DWORD_PTR result = 0;
                const auto sent = std::chrono::steady_clock::now();
                const bool answered =
                    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
                const long took = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - sent)
                                           .count());
                if (before && uimodel::running(watcher.phase())) {
                    ++pings;
                    unanswered += !answered;
                    longestMs = std::max(longestMs.load(), took);
                }
                ::Sleep(20);
            }
        });
        std::vector<std::wstring> captions;
        std::wstring endBox;
        auto started = std::chrono::steady_clock::now();
        long boxAfterMs = -1;
        std::vector<Step> steps = {
            {"the confirmation box",
             [&] {
                 if (!openBox())
                     return false;
                 started = std::chrono::steady_clock::now();
                 pressKey(::GetFocus(), VK_RETURN); // Yes
                 return true;
             }},
            {"the progress box counting the pictures let through",
             [&] {
                 HWND box = form_->runWatcher().box();
                 if (!box || !::IsWindowVisible(box))
                     return false;
                 if (boxAfterMs < 0)
                     boxAfterMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
                 const std::wstring caption = textOf(box);
                 if (captions.empty() || captions.back() != caption)
                     captions.push_back(caption);
                 if (countIn(caption) < kLetThrough)
                     return false;
                 const HWND stop = form_->runWatcher().stopButton();
                 if (how == Button)
                     expectProgressBoxFollowsDpi(box, window);
                 if (how == Button)
                     ::SendMessageW(stop, BM_CLICK, 0, 0);
                 else if (how == Escape)
                     pressKey(stop, VK_ESCAPE);
                 else if (how == CloseBox)
                     ::PostMessageW(box, WM_CLOSE, 0, 0);
                 else
                     ::PostMessageW(window, WM_CLOSE, 0, 0);
                 return true;
             }},
            {"the stop taken", [&] {
                 if (form_->runWatcher().view().stopEnabled())
                     return false;
                 allowRenames(kAllRenames); // the picture being written goes on to its end
                 return true;
             }}};
        if (how != CloseWindow)
            steps.push_back(answerInformation(endBox));
        Script script(std::move(steps));
        form_->Button1Click();
        pump(300);
        done = true;
        pinger.join();

        EXPECT_TRUE(script.finished());
        EXPECT_GT(pings.load(), 10);
        EXPECT_EQ(unanswered.load(), 0) << "the window did not answer within a second";
        std::printf("longest answer of the window during the run: %ld ms\n", longestMs.load());
        EXPECT_GE(boxAfterMs, 450);
        ASSERT_FALSE(captions.empty());
        int last = -1;
        for (const std::wstring& c : captions) {
            EXPECT_GE(countIn(c), last);
            EXPECT_EQ(c.substr(c.size() - 6), L" из 40");
            last = countIn(c);
        }
        EXPECT_EQ(last, kLetThrough);
        int written = 0;
        while (written < kCount && readBytes(fileOf(written).string()) != picture)
            ++written;
        EXPECT_EQ(written, kLetThrough + 1) << "the stop ends the run after the held picture";
        for (int i = written; i < kCount; ++i)
            EXPECT_TRUE(readBytes(fileOf(i).string()) == picture) << i;
        if (how == CloseWindow) {
            EXPECT_TRUE(endBox.empty()) << "no box once the window is closing";
            EXPECT_FALSE(::IsWindow(window)) << "the window closed after the run";
        } else {
            EXPECT_EQ(endBox, L"Изменение размера остановлено. Изменено рисунков: " +
                                  std::to_wstring(written) + L" из 40.");
            EXPECT_TRUE(::IsWindowEnabled(window));
        }
        leave();
    }
}

// The system ends the session during a long run, with both of its messages or, forced, with the
// last alone: the window answers only once the run has ended after the picture being written,
// so that nothing is cut when the process goes; the pictures before it are whole, the rest keep
// their bytes, and the window closes without a box. The picture being written is held at the
// write gate, which a thread of the test opens only a while after the session's end came.
TEST_F(FormWindows, SessionEndWaitsForThePictureBeingWritten) {
    const std::vector<uint8_t> picture = longRunPicture();
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "WM_QUERYENDSESSION, WM_ENDSESSION" : "WM_ENDSESSION alone");
        TempDir many;
        const auto fileOf = startLongRun(many, picture);
        const HWND window = form_->Handle();
        allowRenames(renamedSoFar() + kLetThrough);
        bool sent = false, endedOnAnswer = false, letGo = false;
        int written = -1, entries = -1, untouched = 0;
        std::wstring endBox;
        Script script(
            {{"the confirmation box",
              [&] {
                  if (!openBox())
                      return false;
                  pressKey(::GetFocus(), VK_RETURN); // Yes
                  return true;
              }},
             {"the progress box counting the pictures let through",
              [&] {
                  HWND box = form_->runWatcher().box();
                  if (!box || countIn(textOf(box)) < kLetThrough)
                      return false;
                  // As the system sends them, in the middle of the run's loop, while the next
                  // picture waits at its rename; the gate opens a while later.
                  sent = true;
                  std::thread opener([] {
                      ::Sleep(300);
                      allowRenames(kAllRenames);
                  });
                  letGo = !asked ||
                          ::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE;
                  if (asked)
                      endedOnAnswer = form_->runWatcher().runEnded();
                  ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
                  if (!asked)
                      endedOnAnswer = form_->runWatcher().runEnded();
                  opener.join();
                  // What the process would leave if it went now.
                  written = 0;
                  while (written < kCount &&
                         testkit::decodeRgb(readBytes(fileOf(written).string())).width == 4000)
                      ++written;
                  for (int i = written; i < kCount; ++i)
                      untouched += readBytes(fileOf(i).string()) == picture;
                  entries = int(std::distance(std::filesystem::directory_iterator(many.path()),
                                              std::filesystem::directory_iterator{}));
                  return true;
              }},
             answerInformation(endBox)});
        form_->Button1Click();
        pump(300);
        ASSERT_TRUE(sent);
        EXPECT_TRUE(letGo) << "the window held the session back";
        EXPECT_TRUE(endedOnAnswer) << "the window answered before the run had ended";
        EXPECT_EQ(written, kLetThrough + 1) << "the held picture is whole, and no picture after it";
        EXPECT_EQ(untouched, kCount - written) << "a picture after the last written was changed";
        EXPECT_EQ(entries, kCount) << "a file of new bytes was left beside the pictures";
        EXPECT_TRUE(endBox.empty()) << "no box once the session ends";
        EXPECT_FALSE(::IsWindow(window)) << "the window closed after the run";
        leave();
    }
}

// The program is told to end (WM_QUIT) during a long run: the run stops after the picture
// being written, which the window waits for; the pictures before it are whole, the rest keep
// their bytes, nothing is left beside them, the window closes without a box, and the quit comes
// again with its code for the program's own loop. The picture being written is held at the
// write gate, which a thread of the test opens only a while after the quit came.
TEST_F(FormWindows, QuitDuringALongRunEndsAfterThePictureBeingWritten) {
    const std::vector<uint8_t> picture = longRunPicture();
    TempDir many;
    const auto fileOf = startLongRun(many, picture);
    const HWND window = form_->Handle();
    allowRenames(renamedSoFar() + kLetThrough);
    bool posted = false;
    std::thread opener;
    Script script({{"the confirmation box",
                    [&] {
                        if (!openBox())
                            return false;
                        pressKey(::GetFocus(), VK_RETURN); // Yes
                        return true;
                    }},
                   {"the progress box counting the pictures let through", [&] {
                        HWND box = form_->runWatcher().box();
                        if (!box || countIn(textOf(box)) < kLetThrough)
                            return false;
                        posted = true;
                        ::PostQuitMessage(7);
                        opener = std::thread([] {
                            ::Sleep(300);
                            allowRenames(kAllRenames);
                        });
                        return true;
                    }}});
    form_->Button1Click();
    // The window's close and the quit asked again, as the program's loop would meet them.
    int quitCode = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (quitCode < 0 && std::chrono::steady_clock::now() < end) {
        while (quitCode < 0 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                quitCode = static_cast<int>(msg.wParam);
            else
                processMessage(window, msg);
        }
        ::Sleep(5);
    }
    if (opener.joinable())
        opener.join();
    ASSERT_TRUE(posted);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(quitCode, 7) << "the quit was not asked again with its code";
    int written = 0;
    while (written < kCount &&
           testkit::decodeRgb(readBytes(fileOf(written).string())).width == 4000)
        ++written;
    EXPECT_EQ(written, kLetThrough + 1) << "the held picture is whole, and no picture after it";
    for (int i = written; i < kCount; ++i)
        EXPECT_TRUE(readBytes(fileOf(i).string()) == picture) << i;
    EXPECT_EQ(int(std::distance(std::filesystem::directory_iterator(many.path()),
                                std::filesystem::directory_iterator{})),
              kCount)
        << "a file of new bytes was left beside the pictures";
    EXPECT_FALSE(::IsWindow(window)) << "the window closed after the run";
    leave();
}

// Folders of names that the system compares as equal or close: each row chosen alone, by a
// click, by the keyboard or by typing its name, resizes exactly the file whose name the row
// shows, and the others keep their bytes.
TEST_F(FormWindows, CloseNamesWriteTheRowsFile) {
    struct Folder {
        const char* what;
        std::vector<std::wstring> names;
        std::wstring at; // a folder made outside, else a new one
    };
    std::vector<Folder> folders = {
        {"sharp s", {L"Stra\u00DFe.jpg", L"Strasse.jpg"}, {}},
        {"soft hyphen", {L"soft\u00ADhyphen.jpg", L"softhyphen.jpg"}, {}},
        {"zero-width joiner", {L"zw\u200Dj.jpg", L"zwj.jpg"}, {}},
        {"numbers", {L"file2.jpg", L"file10.jpg"}, {}},
        {"NFC and NFD", {L"\u0439.jpg", L"\u0438\u0306.jpg"}, {}},
    };
    if (const char* cases = std::getenv("JR_CASE_FOLDER"); cases && *cases)
        folders.push_back({"letter case", {L"OOOOOOOO.jpg", L"oooooooo.jpg"}, toWide(cases)});
    else
        ADD_FAILURE() << "no case-sensitive folder was made (JR_CASE_FOLDER)";
    testkit::Fixture fixture;
    fixture.width = 40;
    fixture.height = 20;
    const std::vector<uint8_t> picture = testkit::makeJpeg(fixture);
    enum class Way { Click, Keyboard, Typing };
    for (const Folder& folder : folders) {
        // One window a folder: a window that goes takes Wine seconds.
        TempDir made;
        const std::filesystem::path at =
            folder.at.empty() ? made.path() : std::filesystem::path(folder.at);
        for (const std::wstring& name : folder.names)
            writeWide((at / name).wstring(), picture);
        openIn(at);
        const HWND list = form_->FileListBox1;
        ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
        for (const Way way : {Way::Click, Way::Keyboard, Way::Typing}) {
            for (int row = 0; row < 2; ++row) {
                SCOPED_TRACE(std::string(folder.what) + " way " + std::to_string(int(way)) +
                             " row " + std::to_string(row));
                for (const std::wstring& name : folder.names)
                    writeWide((at / name).wstring(), picture);
                form_->Button3Click();
                ::SetFocus(list);
                int chosen = row;
                if (way == Way::Click) {
                    RECT r{};
                    ::SendMessageW(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
                    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                    ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
                    ::PostMessageW(list, WM_LBUTTONUP, 0, at);
                } else if (way == Way::Keyboard) {
                    pressKey(list, VK_END); // the focus row moves, so Home selects
                    pump(30);
                    pressKey(list, VK_HOME);
                    for (int i = 0; i < row; ++i) {
                        pump(30);
                        pressKey(list, VK_DOWN);
                    }
                }
                pump(100);
                std::wstring typed;
                if (way == Way::Typing) {
                    // The characters a keyboard types; marks that print nothing are left out.
                    for (const wchar_t c : shownName(list, row))
                        if (c != L'.' && c != 0x00AD && c != 0x200D)
                            typed += c;
                        else if (c == L'.')
                            break;
                    pump(600); // a pause starts a new prefix
                    for (const wchar_t c : typed)
                        ::PostMessageW(list, WM_CHAR, c, 1);
                    pump(100);
                    const int count = static_cast<int>(::SendMessageW(list, LB_GETSELCOUNT, 0, 0));
                    ASSERT_EQ(count, 1);
                    ::SendMessageW(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&chosen));
                    const std::wstring name = shownName(list, chosen);
                    EXPECT_EQ(::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name.c_str(),
                                               static_cast<int>(typed.size()), typed.c_str(),
                                               static_cast<int>(typed.size())),
                              CSTR_EQUAL);
                }
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(::SendMessageW(list, LB_GETSEL, i, 0) > 0, i == chosen) << i;
                ::SetWindowTextW(form_->SpinEdit1, L"10");
                // Through the door the button uses, with what the window asks (the boxes are
                // the system's, and slow to go under Wine).
                FakeDialogs dialogs;
                runBatch(form_->runRequest(), dialogs, form_->runWatcher());
                EXPECT_EQ(dialogs.shown.size(), 2u);
                const std::wstring shown = shownName(list, chosen);
                for (const std::wstring& name : folder.names) {
                    const std::vector<uint8_t> now = readWide((at / name).wstring());
                    if (name == shown)
                        EXPECT_EQ(testkit::decodeRgb(now).width, 10) << toUtf8(name);
                    else
                        EXPECT_TRUE(now == picture) << toUtf8(name);
                }
            }
        }
        leave();
    }
}

// The rows of list selected now.
std::vector<int> selectedRows(HWND list) {
    std::vector<int> rows;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        if (::SendMessageW(list, LB_GETSEL, row, 0) > 0)
            rows.push_back(row);
    return rows;
}

std::vector<int> rowsFromTo(int first, int last) {
    std::vector<int> rows;
    for (int row = first; row <= last; ++row)
        rows.push_back(row);
    return rows;
}

// A character typed with Ctrl held is a command's and searches nothing; AltGr, which the
// system reports as Ctrl with Alt, types.
TEST_F(FormWindows, TypedNamesCountWithAltGrAndNotWithCtrl) {
    TempDir dir;
    for (const wchar_t* n : {L"a.jpg", L"b.jpg", L"c.jpg"})
        writeBytes((dir.path() / n).string(), {0xFF, 0xD8});
    openIn(dir.path());
    const HWND list = form_->FileListBox1;
    ::SetFocus(list);
    auto typeWith = [&](wchar_t c, std::initializer_list<UINT> held) {
        releaseModifiers();
        BYTE state[256];
        ::GetKeyboardState(state);
        for (UINT m : held)
            state[m] = 0x80;
        ::SetKeyboardState(state);
        ::SendMessageW(list, WM_CHAR, c, 1);
        releaseModifiers();
    };
    typeWith(L'b', {VK_CONTROL, VK_LCONTROL});
    EXPECT_EQ(selectedRows(list), std::vector<int>{}) << "with Ctrl";
    typeWith(L'c', {VK_CONTROL, VK_LCONTROL, VK_MENU, VK_RMENU});
    EXPECT_EQ(selectedRows(list), std::vector<int>{2}) << "with AltGr";
    leave();
}

TEST_F(FormWindows, DragPastTheEdgesOfTheList) {
    TempDir many;
    for (int i = 0; i < 40; ++i) {
        wchar_t n[16];
        ::swprintf(n, 16, L"p%02d.jpg", i);
        writeBytes((many.path() / n).string(), {0xFF, 0xD8});
    }
    openIn(many.path());
    const HWND list = form_->FileListBox1;
    RECT client{};
    ::GetClientRect(list, &client);
    RECT row0{}, row2{};
    ::SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row0));
    ::SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row2));
    const int shown = client.bottom / (row0.bottom - row0.top);
    ASSERT_GT(shown, 2);
    ASSERT_LT(shown, 39);
    auto move = [&](int x, int y) {
        ::SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON,
                       MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    };
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, (row0.top + row0.bottom) / 2));
    // Sideways out of the list at a row's height: the rows to that row, not to the last.
    move(client.right + 30, (row2.top + row2.bottom) / 2);
    EXPECT_EQ(selectedRows(list), rowsFromTo(0, 2));
    // Past the bottom a row beyond those shown, a row more each move as the list scrolls.
    move(10, client.bottom + 20);
    EXPECT_EQ(selectedRows(list), rowsFromTo(0, shown));
    move(10, client.bottom + 25);
    EXPECT_EQ(selectedRows(list), rowsFromTo(0, shown + 1));
    const int top = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    EXPECT_EQ(top, 2);
    // Back past the top: a row above the first one shown.
    move(10, -5);
    EXPECT_EQ(selectedRows(list), rowsFromTo(0, top - 1));
    ::SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
    leave();
}

} // namespace
