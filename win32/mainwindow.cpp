// The main window on Windows: controls at their places, the chooser chain and the three buttons.
#include "mainwindow.h"
#include "winpath.h"

#include "errors.h"
#include "messages.h"
#include "shell.h"

#include "chooser.h"
#include "layout.h"
#include "limitfield.h"
#include "messagebox.h"
#include "prefixsearch.h"
#include "texts.h"

#include <algorithm>
#include <optional>

#include <commctrl.h>
#include <shellapi.h>
#include <winnetwk.h>

namespace jr::win {

namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kArrowClass[] = L"TSpinButton";
constexpr int kIndent = 9;       // pixels a level in the folder list
constexpr int kDropDownHeight = 200; // the drive selector with its list dropped down

// A control's identifier: its row in the layout table, past the system's own identifiers.
constexpr int idOf(int index) {
    return 101 + index;
}
constexpr int idDirList = idOf(uimodel::DirectoryListBox1), idDrives = idOf(uimodel::DriveComboBox1);
constexpr int idButton1 = idOf(uimodel::Button1), idButton2 = idOf(uimodel::Button2),
              idButton3 = idOf(uimodel::Button3);

std::wstring windowText(HWND w) {
    std::wstring s(static_cast<std::size_t>(::GetWindowTextLengthW(w)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(::GetWindowTextW(w, s.data(), static_cast<int>(s.size()))));
    return s;
}

bool lessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
           CSTR_LESS_THAN;
}

// Whether name starts with prefix, letter case ignored as the system compares names.
bool startsIgnoringCase(const wchar_t* name, std::size_t length, std::u16string_view prefix) {
    return length >= prefix.size() &&
           ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name,
                            static_cast<int>(prefix.size()), wide(prefix.data()),
                            static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// The entries of folder matching pattern that keep accepts; hidden and system ones left out.
// Raises EInOutError with the system's code when the folder cannot be read.
template <class Keep>
std::vector<std::wstring> listFolder(const std::wstring& folder, const wchar_t* pattern,
                                     Keep keep) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(extendedPath(joinPath(folder, pattern)).c_str(), &data);
    std::vector<std::wstring> names;
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES)
            return names;
        throw EInOutError(static_cast<int>(err));
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            continue;
        if (keep(data.dwFileAttributes))
            names.push_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

std::vector<std::wstring> listSubfolders(const std::wstring& folder) {
    return listFolder(folder, L"*", [](DWORD a) { return (a & FILE_ATTRIBUTE_DIRECTORY) != 0; });
}

std::vector<std::wstring> listPictures(const std::wstring& folder) {
    return listFolder(folder, L"*.jpg",
                      [](DWORD a) { return (a & FILE_ATTRIBUTE_DIRECTORY) == 0; });
}

std::wstring fullPath(const std::wstring& path) {
    wchar_t buffer[32768];
    const DWORD n = ::GetFullPathNameW(path.c_str(), 32768, buffer, nullptr);
    std::wstring out = n > 0 && n < 32768 ? std::wstring(buffer, n) : path;
    // "C:\" at a root, no trailing separator below it.
    while (out.size() > 3 && out.back() == L'\\')
        out.pop_back();
    // The drive letter as the system gives it at start-up, whatever the letter was asked as.
    if (out.size() >= 2 && out[1] == L':')
        out[0] = static_cast<wchar_t>(::towupper(out[0]));
    return out;
}

// Folders as the system names them: "\\" between parts, compared with letter case ignored.
class WindowsFolders : public uimodel::FolderSystem<std::wstring> {
  public:
    std::vector<std::wstring> subfolders(const std::wstring& folder) const override {
        return listSubfolders(folder);
    }
    std::vector<std::wstring> pictures(const std::wstring& folder) const override {
        return listPictures(folder);
    }
    std::wstring normalized(const std::wstring& folder) const override {
        return folder.empty() ? folder : fullPath(folder);
    }
    // A drive's root keeps its separator; a network share's root is the share's name alone.
    std::wstring volumeRoot(const std::wstring& folder, const std::wstring&) const override {
        std::wstring root = folder.substr(0, std::max<std::size_t>(rootLength(folder), 1));
        if (root.size() > 3 && root.back() == L'\\')
            root.pop_back();
        return root;
    }
    bool sameFolder(const std::wstring& a, const std::wstring& b) const override {
        return _wcsicmp(a.c_str(), b.c_str()) == 0;
    }
    wchar_t separator() const override { return L'\\'; }
    bool cannotRead(const std::exception_ptr& error) const override {
        try {
            std::rethrow_exception(error);
        } catch (const EInOutError&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

const WindowsFolders& windowsFolders() {
    static const WindowsFolders folders;
    return folders;
}

// A small shell icon: the stock one where the system has it, else shell32's own picture by its
// resource number.
HICON stockIcon(SHSTOCKICONID id, int shell32Resource) {
    SHSTOCKICONINFO info;
    info.cbSize = sizeof info;
    if (::SHGetStockIconInfo(id, SHGSI_ICON | SHGSI_SMALLICON, &info) == S_OK && info.hIcon)
        return info.hIcon;
    HICON small = nullptr;
    if (::ExtractIconExW(L"shell32.dll", -shell32Resource, nullptr, &small, 1) > 0 && small)
        return small;
    return ::LoadIconW(nullptr, IDI_APPLICATION);
}

HICON driveIcon(UINT type) {
    static HICON icons[5] = {};
    const int k = type == DRIVE_REMOVABLE ? 0
                  : type == DRIVE_REMOTE  ? 1
                  : type == DRIVE_CDROM   ? 2
                  : type == DRIVE_RAMDISK ? 3
                                          : 4;
    if (!icons[k]) {
        const SHSTOCKICONID ids[] = {SIID_DRIVEREMOVE, SIID_DRIVENET, SIID_DRIVECD, SIID_DRIVERAM,
                                     SIID_DRIVEFIXED};
        const int indices[] = {8, 10, 12, 13, 9};
        icons[k] = stockIcon(ids[k], indices[k]);
    }
    return icons[k];
}

struct ArrowState {
    TForm1* form;
    HWND edit;
    int delta;
    bool pressed = false;
};

bool pointerOver(HWND w) {
    POINT p;
    ::GetCursorPos(&p);
    RECT r;
    ::GetWindowRect(w, &r);
    return ::PtInRect(&r, p) != 0;
}

} // namespace

class TForm1::Chooser : public ChooserState {
  public:
    explicit Chooser(const TForm1& form) : form_(form) {}
    std::string currentFolder() const override { return toUtf8(form_.model_.folder()); }
    int32_t itemCount() const override {
        return static_cast<int32_t>(::SendMessageW(form_.FileListBox1, LB_GETCOUNT, 0, 0));
    }
    std::string itemName(int32_t index) const override {
        const LRESULT n = ::SendMessageW(form_.FileListBox1, LB_GETTEXTLEN, index, 0);
        std::wstring name(static_cast<std::size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
        ::SendMessageW(form_.FileListBox1, LB_GETTEXT, index,
                       reinterpret_cast<LPARAM>(name.data()));
        name.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
        return toUtf8(name);
    }
    bool itemSelected(int32_t index) const override {
        return ::SendMessageW(form_.FileListBox1, LB_GETSEL, index, 0) > 0;
    }
    int32_t widthLimit() const override { return form_.spinValue(form_.SpinEdit1); }
    int32_t heightLimit() const override { return form_.spinValue(form_.SpinEdit2); }

  private:
    const TForm1& form_;
};

// The run's two boxes, as the application's message boxes.
class WindowDialogs : public RunDialogs {
  public:
    bool confirm(const std::string& text) override {
        return uimodel::confirmed(
            messageDlg(mainWindow(), toWide(text), MsgKind::Confirmation, mbYes | mbNo));
    }
    void inform(const std::string& text) override {
        messageDlg(mainWindow(), toWide(text), MsgKind::Information, mbOK);
    }
};

LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        form->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form)
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT result = 0;
    bool handled = false;
    guarded([&] {
        result = form->handle(msg, wp, lp);
        handled = true;
    });
    return handled ? result : 0;
}

// Enter opens the highlighted entry; typing moves the highlight by prefix.
LRESULT CALLBACK dirListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* form = reinterpret_cast<TForm1*>(data);
    static uimodel::PrefixSearch search;
    if (msg == WM_GETDLGCODE && lp && reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN)
        return DLGC_WANTMESSAGE;
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        const int row = static_cast<int>(::SendMessageW(w, LB_GETCURSEL, 0, 0));
        guarded([&] { form->openDirRow(row); });
        return 0;
    }
    if (msg == WM_CHAR && wp != VK_RETURN && wp != VK_TAB && wp != VK_ESCAPE) {
        const wchar_t c = static_cast<wchar_t>(wp);
        search.feed(c == L'\b', std::u16string(1, static_cast<char16_t>(c)),
                    static_cast<int64_t>(::GetTickCount64()));
        const std::u16string& prefix = search.prefix();
        if (prefix.empty()) {
            ::SendMessageW(w, LB_SETCURSEL, 0, 0);
            return 0;
        }
        const auto& rows = form->model_.folderRows();
        const int row = uimodel::firstRowWithPrefix(
            static_cast<int>(rows.size()), prefix, [&](int i, std::u16string_view p) {
                const std::wstring& name = rows[static_cast<std::size_t>(i)].name;
                return startsIgnoringCase(name.c_str(), name.size(), p);
            });
        if (row >= 0)
            ::SendMessageW(w, LB_SETCURSEL, row, 0);
        return 0;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

// Typing selects the first name with the typed prefix alone; an empty prefix moves the focus
// to the first name and keeps the flags.
LRESULT CALLBACK fileListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    static uimodel::PrefixSearch search;
    if (msg == WM_CHAR && wp != VK_RETURN && wp != VK_TAB && wp != VK_ESCAPE) {
        const wchar_t c = static_cast<wchar_t>(wp);
        if (c != L'\b' && c < 0x20)
            return ::DefSubclassProc(w, msg, wp, lp);
        search.feed(c == L'\b', std::u16string(1, static_cast<char16_t>(c)),
                    static_cast<int64_t>(::GetTickCount64()));
        const std::u16string& prefix = search.prefix();
        const int count = static_cast<int>(::SendMessageW(w, LB_GETCOUNT, 0, 0));
        if (count == 0)
            return 0;
        if (prefix.empty()) {
            ::SendMessageW(w, LB_SETCARETINDEX, 0, FALSE);
            return 0;
        }
        // The names in the list box's own order.
        const int row =
            uimodel::firstRowWithPrefix(count, prefix, [&](int i, std::u16string_view p) {
                wchar_t name[MAX_PATH];
                ::SendMessageW(w, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
                return startsIgnoringCase(name, wcslen(name), p);
            });
        if (row >= 0) {
            ::SendMessageW(w, LB_SETSEL, FALSE, -1);
            ::SendMessageW(w, LB_SETSEL, TRUE, row);
            ::SendMessageW(w, LB_SETCARETINDEX, row, FALSE);
        }
        return 0;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

// The limit field's edit: the key filter, and Up and Down step.
LRESULT CALLBACK spinEditProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* form = reinterpret_cast<TForm1*>(data);
    // Enter comes to the field, which refuses it with the beep as it refuses other keys.
    if (msg == WM_GETDLGCODE && lp) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN)
            return ::DefSubclassProc(w, msg, wp, lp) | DLGC_WANTMESSAGE;
    }
    if (msg == WM_KEYDOWN && wp == VK_RETURN)
        return 0;
    if (msg == WM_CHAR) {
        wchar_t separator[8] = L".";
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
        const std::wstring sep = separator;
        if (!uimodel::spinTakesCharacter(static_cast<char16_t>(wp),
                                       std::u16string(sep.begin(), sep.end()))) {
            ::MessageBeep(MB_OK);
            return 0;
        }
    }
    if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN)) {
        form->step(w, wp == VK_UP ? 1 : -1);
        return 0;
    }
    return ::DefSubclassProc(w, msg, wp, lp);
}

// An arrow button of a limit field: a step 400 ms after the press, then every 100 ms while the
// pointer stays on it, and one more at a release over it.
LRESULT CALLBACK arrowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* state = reinterpret_cast<ArrowState*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(
            w, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        break;
    case WM_LBUTTONDOWN:
        if (state) {
            if (::GetFocus() != state->edit) {
                ::SetFocus(state->edit);
                ::SendMessageW(state->edit, EM_SETSEL, 0, -1);
            }
            state->pressed = true;
            ::SetCapture(w);
            ::SetTimer(w, 1, uimodel::kRepeatDelayMs, nullptr);
            ::InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    case WM_TIMER:
        if (state && state->pressed) {
            ::SetTimer(w, 1, uimodel::kRepeatIntervalMs, nullptr);
            if (pointerOver(w))
                guarded([&] { state->form->step(state->edit, state->delta); });
        }
        return 0;
    case WM_LBUTTONUP:
        if (state && state->pressed) {
            state->pressed = false;
            ::KillTimer(w, 1);
            ::ReleaseCapture();
            ::InvalidateRect(w, nullptr, FALSE);
            if (pointerOver(w))
                guarded([&] { state->form->step(state->edit, state->delta); });
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(w, &ps);
        RECT r;
        ::GetClientRect(w, &r);
        if (state)
            ::DrawFrameControl(dc, &r, DFC_SCROLL,
                               (state->delta > 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) |
                                   (state->pressed ? DFCS_PUSHED : 0));
        ::EndPaint(w, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        delete state;
        ::SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        break;
    }
    return ::DefWindowProcW(w, msg, wp, lp);
}

TForm1::TForm1() : model_(windowsFolders()), chooser_(new Chooser(*this)) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = formProc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconW(instance, L"MAINICON");
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    ::RegisterClassW(&wc);
    WNDCLASSW arrow{};
    arrow.lpfnWndProc = arrowProc;
    arrow.hInstance = instance;
    arrow.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    arrow.lpszClassName = kArrowClass;
    ::RegisterClassW(&arrow);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const uimodel::Rect& place = uimodel::kMainWindowRect;
    RECT frame{0, 0, place.width, place.height};
    ::AdjustWindowRect(&frame, style, FALSE);
    // Owned by the application's window, which holds the taskbar entry.
    ::CreateWindowExW(0, kFormClass, wide(uimodel::kMainWindowCaption), style, place.left,
                      place.top, frame.right - frame.left, frame.bottom - frame.top,
                      applicationWindow(), nullptr, instance, this);
    if (!hwnd_)
        throw EOutOfResources(messages::kOutOfResources);
    createControls();

    // The chooser, filled from the process's current folder; one that cannot be read is shown
    // with what can be shown.
    wchar_t current[32768];
    const DWORD n = ::GetCurrentDirectoryW(32768, current);
    const std::wstring start = fullPath(n ? std::wstring(current, n) : L"C:\\");
    setDirectory(start, false);
}

TForm1::~TForm1() {
    if (hwnd_)
        ::DestroyWindow(hwnd_);
    if (font_)
        ::DeleteObject(font_);
    delete chooser_;
}

void TForm1::Show(int showCommand) {
    lastFocus_ = DirectoryListBox1;
    const HWND application = applicationWindow();
    if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE ||
        showCommand == SW_SHOWMINNOACTIVE || showCommand == SW_FORCEMINIMIZE) {
        // Minimised to the taskbar entry: the window comes with the entry's restore.
        ::ShowWindow(application, SW_SHOWMINNOACTIVE);
        return;
    }
    ::ShowWindow(application, SW_SHOWNA);
    ::ShowWindow(hwnd_, showCommand);
    ::UpdateWindow(hwnd_);
    ::SetFocus(DirectoryListBox1);
}

const ChooserState& TForm1::chooserState() const {
    return *chooser_;
}

void TForm1::createControls() {
    font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w,
                    int h, int id, DWORD ex = 0) {
        HWND c = ::CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                                   reinterpret_cast<HMENU>(INT_PTR{id}), instance, nullptr);
        ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return c;
    };
    // A label sizes itself to its caption: the stated size, or wider where the font draws wider.
    auto fitLabel = [&](HWND c, const wchar_t* text, int w, int h) {
        HDC dc = ::GetDC(c);
        const HGDIOBJ old = ::SelectObject(dc, font_);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
        ::SelectObject(dc, old);
        ::ReleaseDC(c, dc);
        if (extent.cx + 1 > w) // the last column of ink too
            ::SetWindowPos(c, nullptr, 0, 0, extent.cx + 1, h, SWP_NOMOVE | SWP_NOZORDER);
    };
    // Made from the layout table, in its order, which is also the tab order.
    const auto controls = uimodel::mainWindowControls();
    HWND made[uimodel::kControlCount] = {};
    for (int i = 0; i < uimodel::kControlCount; ++i) {
        const uimodel::ControlSpec& c = controls[i];
        const uimodel::Rect& r = c.rect;
        const wchar_t* caption = c.caption ? wide(c.caption) : nullptr;
        const DWORD tab = c.takesFocus ? WS_TABSTOP : 0;
        HWND w = nullptr;
        switch (c.cls) {
        case uimodel::ControlClass::Label:
            w = make(L"STATIC", caption, tab | SS_LEFTNOWORDWRAP | SS_NOPREFIX, r.left, r.top,
                     r.width, r.height, idOf(i));
            fitLabel(w, caption, r.width, r.height);
            break;
        case uimodel::ControlClass::FolderList:
            w = make(L"LISTBOX", nullptr,
                     tab | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                         LBS_NOINTEGRALHEIGHT,
                     r.left, r.top, r.width, r.height, idOf(i), WS_EX_CLIENTEDGE);
            break;
        case uimodel::ControlClass::FileList:
            w = make(L"LISTBOX", nullptr,
                     tab | WS_VSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_SORT |
                         LBS_NOINTEGRALHEIGHT,
                     r.left, r.top, r.width, r.height, idOf(i), WS_EX_CLIENTEDGE);
            ::SendMessageW(w, LB_SETITEMHEIGHT, 0, uimodel::kFileItemHeight);
            break;
        case uimodel::ControlClass::DriveSelector:
            w = make(L"COMBOBOX", nullptr,
                     tab | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                     r.left, r.top, r.width, kDropDownHeight, idOf(i));
            // Systems differ in what the frame adds to the selection field: told by measuring.
            for (int tries = 0; tries < 4; ++tries) {
                RECT now;
                ::GetWindowRect(w, &now);
                const int off = r.height - (now.bottom - now.top);
                if (off == 0)
                    break;
                driveFieldHeight_ += off;
                ::SendMessageW(w, CB_SETITEMHEIGHT, WPARAM(-1), driveFieldHeight_);
            }
            break;
        case uimodel::ControlClass::LimitField:
            // The edit part; the arrow buttons stand at its right.
            w = make(L"EDIT", caption, tab | ES_AUTOHSCROLL, r.left, r.top,
                     r.width - uimodel::kSpinArrowWidth, r.height, idOf(i), WS_EX_CLIENTEDGE);
            break;
        case uimodel::ControlClass::Button:
            w = make(L"BUTTON", caption, tab | BS_PUSHBUTTON, r.left, r.top, r.width, r.height,
                     idOf(i));
            break;
        }
        made[i] = w;
    }
    Label1 = made[uimodel::Label1];
    Label2 = made[uimodel::Label2];
    DirectoryListBox1 = made[uimodel::DirectoryListBox1];
    FileListBox1 = made[uimodel::FileListBox1];
    DriveComboBox1 = made[uimodel::DriveComboBox1];
    SpinEdit1 = made[uimodel::SpinEdit1];
    SpinEdit2 = made[uimodel::SpinEdit2];
    Button1 = made[uimodel::Button1];
    Button2 = made[uimodel::Button2];
    Button3 = made[uimodel::Button3];

    ::SetWindowSubclass(DirectoryListBox1, dirListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    ::SetWindowSubclass(FileListBox1, fileListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // Each limit field's two arrows, which show the field's hint too.
    std::vector<std::pair<HWND, int>> arrows;
    for (int field : {uimodel::SpinEdit1, uimodel::SpinEdit2}) {
        const HWND edit = made[field];
        ::SetWindowSubclass(edit, spinEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
        ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0); // no length limit: as much as an edit holds
        const uimodel::Rect& r = controls[field].rect;
        const int half = r.height / 2;
        for (int delta : {1, -1}) {
            auto* state = new ArrowState{this, edit, delta};
            arrows.emplace_back(::CreateWindowExW(0, kArrowClass, nullptr, WS_CHILD | WS_VISIBLE,
                                                  r.left + r.width - uimodel::kSpinArrowWidth,
                                                  r.top + (delta > 0 ? 0 : half),
                                                  uimodel::kSpinArrowWidth, half, hwnd_, nullptr,
                                                  instance, state),
                                field);
        }
    }

    tips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                              nullptr, instance, nullptr);
    ::SendMessageW(tips_, TTM_SETDELAYTIME, TTDT_INITIAL, uimodel::kHintWakeMs);
    ::SendMessageW(tips_, TTM_SETDELAYTIME, TTDT_RESHOW, uimodel::kHintWakeMs);
    ::SendMessageW(tips_, TTM_SETDELAYTIME, TTDT_AUTOPOP, uimodel::kHintShowMs);
    ::SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 300);
    auto hint = [&](HWND control, const char16_t* text) {
        TOOLINFOW info{};
        info.cbSize = sizeof info;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = hwnd_;
        info.uId = reinterpret_cast<UINT_PTR>(control);
        info.lpszText = const_cast<wchar_t*>(wide(text));
        ::SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    };
    for (int i = 0; i < uimodel::kControlCount; ++i)
        if (controls[i].hint)
            hint(made[i], controls[i].hint);
    for (const auto& [arrow, field] : arrows)
        hint(arrow, controls[field].hint);

    fillDrives();
}

void TForm1::fillDrives() {
    drives_.clear();
    ::SendMessageW(DriveComboBox1, CB_RESETCONTENT, 0, 0);
    const DWORD mask = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const wchar_t letter = static_cast<wchar_t>(L'a' + i);
        const std::wstring root = std::wstring(1, letter) + L":\\";
        const UINT type = ::GetDriveTypeW(root.c_str());
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && type != DRIVE_REMOTE &&
            type != DRIVE_CDROM && type != DRIVE_RAMDISK)
            continue;
        const std::wstring name = std::wstring(1, letter) + L":";
        const uimodel::VolumeKind kind = type == DRIVE_REMOVABLE ? uimodel::VolumeKind::Removable
                                         : type == DRIVE_REMOTE  ? uimodel::VolumeKind::Network
                                         : type == DRIVE_CDROM   ? uimodel::VolumeKind::Optical
                                         : type == DRIVE_RAMDISK ? uimodel::VolumeKind::Ram
                                                                 : uimodel::VolumeKind::Fixed;
        std::optional<std::wstring> label, remote;
        if (kind == uimodel::VolumeKind::Network) {
            wchar_t buffer[MAX_PATH];
            DWORD size = MAX_PATH;
            if (::WNetGetConnectionW(name.c_str(), buffer, &size) == NO_ERROR)
                remote = buffer;
        } else if (kind != uimodel::VolumeKind::Removable) {
            wchar_t buffer[MAX_PATH + 1] = L"";
            if (::GetVolumeInformationW(root.c_str(), buffer, MAX_PATH + 1, nullptr, nullptr,
                                        nullptr, nullptr, 0))
                label = buffer;
        }
        std::wstring text = uimodel::volumeText(name, kind, label ? &*label : nullptr,
                                                remote ? &*remote : nullptr);
        ::CharLowerW(text.data());
        drives_.push_back({letter, type, text});
        ::SendMessageW(DriveComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void TForm1::setDirectory(const std::wstring& folder, bool strict) {
    // The model reads everything first: a folder that cannot be entered changes nothing.
    showChooser(model_.enter(folder, std::wstring(), strict));
}

void TForm1::showChooser(bool newFiles) {
    ::SendMessageW(DirectoryListBox1, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(DirectoryListBox1, LB_RESETCONTENT, 0, 0);
    for (const auto& row : model_.folderRows())
        ::SendMessageW(DirectoryListBox1, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(row.name.c_str()));
    ::SendMessageW(DirectoryListBox1, LB_SETCURSEL, model_.currentRow(), 0);
    ::SendMessageW(DirectoryListBox1, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(DirectoryListBox1, nullptr, TRUE);

    if (newFiles) {
        ::SendMessageW(FileListBox1, WM_SETREDRAW, FALSE, 0);
        ::SendMessageW(FileListBox1, LB_RESETCONTENT, 0, 0);
        for (const std::wstring& name : model_.fileNames())
            ::SendMessageW(FileListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::SendMessageW(FileListBox1, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(FileListBox1, nullptr, TRUE);
    }
    const std::wstring& folder = model_.folder();
    for (std::size_t i = 0; i < drives_.size(); ++i)
        if (!folder.empty() && ::towlower(folder[0]) == drives_[i].letter)
            ::SendMessageW(DriveComboBox1, CB_SETCURSEL, i, 0);
}

void TForm1::chooseDrive(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= drives_.size())
        return;
    const wchar_t letter = drives_[static_cast<std::size_t>(index)].letter;
    const std::wstring& folder = model_.folder();
    if (!folder.empty() && ::towlower(folder[0]) == letter)
        return;
    try {
        // The current folder the system keeps for the bare drive, normally its root.
        setDirectory(fullPath(std::wstring(1, letter) + L":"));
    } catch (...) {
        for (std::size_t i = 0; i < drives_.size(); ++i)
            if (!folder.empty() && ::towlower(folder[0]) == drives_[i].letter)
                ::SendMessageW(DriveComboBox1, CB_SETCURSEL, i, 0);
        throw;
    }
}

void TForm1::openDirRow(int row) {
    const auto opened = model_.openRow(row);
    if (opened != decltype(model_)::Opened::Nothing)
        showChooser(opened == decltype(model_)::Opened::NewFiles);
}

int32_t TForm1::spinValue(HWND edit) const {
    const std::wstring text = windowText(edit);
    return uimodel::limitFieldValue(std::u16string(text.begin(), text.end()));
}

void TForm1::step(HWND edit, int delta) {
    ::SetWindowTextW(edit, std::to_wstring(uimodel::stepValue(spinValue(edit), delta)).c_str());
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
}

void TForm1::drawItem(const DRAWITEMSTRUCT& item) {
    if (item.itemID == static_cast<UINT>(-1))
        return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(item.hDC, &item.rcItem,
               ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int left = item.rcItem.left + 2;
    HICON icon = nullptr;
    if (item.CtlID == idDirList && item.itemID < model_.folderRows().size()) {
        const auto& e = model_.folderRows()[item.itemID];
        left += e.depth * kIndent;
        static HICON open = stockIcon(SIID_FOLDEROPEN, 5), closed = stockIcon(SIID_FOLDER, 4);
        icon = e.open ? open : closed;
    } else if (item.CtlID == idDrives && item.itemID < drives_.size()) {
        icon = driveIcon(drives_[item.itemID].type);
    }
    const int size = item.rcItem.bottom - item.rcItem.top - 2;
    if (icon)
        ::DrawIconEx(item.hDC, left, item.rcItem.top + 1, icon, size, size, 0, nullptr, DI_NORMAL);
    wchar_t text[MAX_PATH * 2] = L"";
    const UINT getText = item.CtlID == idDrives ? CB_GETLBTEXT : LB_GETTEXT;
    ::SendMessageW(item.hwndItem, getText, item.itemID, reinterpret_cast<LPARAM>(text));
    RECT r = item.rcItem;
    r.left = left + size + 3;
    const HGDIOBJ old = ::SelectObject(item.hDC, font_);
    ::DrawTextW(item.hDC, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SelectObject(item.hDC, old);
    if (item.itemState & ODS_FOCUS)
        ::DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT TForm1::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // The drive selector's field, as high as makes the selector 19 with its frame.
        m->itemHeight = m->CtlType == ODT_COMBOBOX && m->itemID == static_cast<UINT>(-1)
                            ? static_cast<UINT>(driveFieldHeight_)
                            : uimodel::kFolderItemHeight;
        return TRUE;
    }
    case WM_DRAWITEM:
        drawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wp), code = HIWORD(wp);
        if (code == BN_CLICKED && id == idButton1)
            Button1Click();
        else if (code == BN_CLICKED && id == idButton2)
            Button2Click();
        else if (code == BN_CLICKED && id == idButton3)
            Button3Click();
        else if (id == idDirList && code == LBN_DBLCLK)
            openDirRow(static_cast<int>(::SendMessageW(DirectoryListBox1, LB_GETCURSEL, 0, 0)));
        else if (id == idDrives && code == CBN_SELCHANGE)
            chooseDrive(static_cast<int>(::SendMessageW(DriveComboBox1, CB_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the same control, after a box
        // as after another window.
        if (LOWORD(wp) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(hwnd_, focus))
                lastFocus_ = focus;
        } else if (!HIWORD(wp)) {
            ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) ? lastFocus_ : DirectoryListBox1);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Minimised as the application: its taskbar entry stays, the window goes with it.
        if ((wp & 0xFFF0) == SC_MINIMIZE) {
            ::ShowWindow(hwnd_, SW_HIDE);
            ::ShowWindow(applicationWindow(), SW_MINIMIZE);
            return 0;
        }
        return ::DefWindowProcW(hwnd_, msg, wp, lp);
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

void TForm1::Button1Click() {
    WindowDialogs dialogs;
    runBatch(*chooser_, dialogs);
}

void TForm1::Button2Click() {
    ::SendMessageW(FileListBox1, LB_SETSEL, TRUE, -1);
}

void TForm1::Button3Click() {
    ::SendMessageW(FileListBox1, LB_SETSEL, FALSE, -1);
}

} // namespace jr::win
