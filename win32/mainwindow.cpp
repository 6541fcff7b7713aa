// The main window on Windows: controls at their places, the chooser chain and the three buttons.
#include "mainwindow.h"

#include "accessible.h"
#include "application.h"
#include "chooserlist.h"
#include "directorylistbox.h"
#include "dpi.h"
#include "drivecombobox.h"
#include "filelistbox.h"
#include "folders.h"
#include "hints.h"
#include "msgbox.h"
#include "spinedit.h"

#include "base/errors.h"
#include "base/messages.h"

#include "uimodel/layout.h"
#include "uimodel/messagebox.h"
#include "uimodel/texts.h"

#include <algorithm>
#include <tuple>

#include <commctrl.h>

namespace jr::win {

namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr int kDropDownHeight = uimodel::kDriveDropDownHeight;
constexpr int kFieldHeight = uimodel::kDriveFieldHeight;
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT kGetDpiScaledSize = 0x02E4; // WM_GETDPISCALEDSIZE, newer than the headers

// A control's identifier: its row in the layout table, past the system's own identifiers.
constexpr int idOf(int index) {
    return 101 + index;
}
constexpr int idDirList = idOf(uimodel::DirectoryListBox1),
              idDrives = idOf(uimodel::DriveComboBox1);
constexpr int idButton1 = idOf(uimodel::Button1), idButton2 = idOf(uimodel::Button2),
              idButton3 = idOf(uimodel::Button3);

// The system's control that draws each kind of the window's controls.
struct WindowClass {
    const wchar_t* name;
    DWORD style, exStyle;
};

const WindowClass& windowClassOf(uimodel::ControlClass cls) {
    using C = uimodel::ControlClass;
    static const WindowClass label{L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    static const WindowClass folders{L"LISTBOX",
                                     WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                         LBS_NOINTEGRALHEIGHT,
                                     WS_EX_CLIENTEDGE};
    static const WindowClass files{L"LISTBOX",
                                   WS_VSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT,
                                   WS_EX_CLIENTEDGE};
    static const WindowClass drives{
        L"COMBOBOX", WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0};
    static const WindowClass edit{L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    static const WindowClass button{L"BUTTON", BS_PUSHBUTTON, 0};
    switch (cls) {
    case C::Label:
        return label;
    case C::FolderList:
        return folders;
    case C::FileList:
        return files;
    case C::DriveSelector:
        return drives;
    case C::LimitField:
        return edit;
    case C::Button:
        break;
    }
    return button;
}

} // namespace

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

TForm1::TForm1() : model_(windowsFolders()) {
    // Opens at its place scaled to the screen's DPI; a monitor of another DPI re-lays it below.
    dpi_ = systemDpi();
    const uimodel::Rect place = scaled(uimodel::kMainWindowRect, dpi_);
    const RECT frame = frameFor(place.width, place.height, kFormStyle, 0, dpi_);
    // Owned by the application's window, which holds the taskbar entry.
    if (!create({kFormClass, L"MAINICON"}, 0, wide(uimodel::kMainWindowCaption), kFormStyle,
                place.left, place.top, frame.right - frame.left, frame.bottom - frame.top,
                applicationWindow()))
        throw EOutOfResources(messages::kOutOfResources);
    dpi_ = dpiOf(hwnd());
    frameForAccessibility(hwnd(), wide(uimodel::kMainWindowCaption));
    createControls();
    fitClientArea();
    watcher_ = std::make_unique<WindowRunWatcher>(hwnd());

    // The chooser, filled from the process's current folder; one that cannot be read is shown
    // with what can be shown.
    wchar_t current[32768];
    const DWORD n = ::GetCurrentDirectoryW(32768, current);
    const std::wstring start = fullPath(n ? std::wstring(current, n) : L"C:\\");
    model_.enter(start, false);
    drawDrives(DriveComboBox1, model_);
    chooserChanged(ChooserChange::Names);
}

TForm1::~TForm1() {
    if (hwnd())
        ::DestroyWindow(hwnd());
    if (font_)
        ::DeleteObject(font_);
    for (HICON icon : {smallIcon_, bigIcon_})
        if (icon)
            ::DestroyIcon(icon);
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
    ::ShowWindow(hwnd(), showCommand);
    ::UpdateWindow(hwnd());
    ::SetFocus(DirectoryListBox1);
}

RunRequest TForm1::runRequest() const {
    const uimodel::Choice<std::wstring> chosen = model_.choice();
    RunRequest request{
        toUtf8(chosen.folder), {}, limitFieldValue(SpinEdit1), limitFieldValue(SpinEdit2)};
    request.names.reserve(chosen.names.size());
    for (const std::wstring& name : chosen.names)
        request.names.push_back(toUtf8(name));
    return request;
}

void TForm1::createControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Made from the layout table, in its order, which is also the tab order; placed by layOut.
    const auto controls = uimodel::mainWindowControls();
    HWND made[uimodel::kControlCount] = {};
    for (int i = 0; i < uimodel::kControlCount; ++i) {
        const uimodel::ControlSpec& c = controls[i];
        const wchar_t* caption = c.caption ? wide(c.caption) : nullptr;
        const DWORD tab = c.takesFocus ? WS_TABSTOP : 0;
        const WindowClass& k = windowClassOf(c.cls);
        // The drive selector's list drops down as far as its height at creation.
        const int height =
            c.cls == uimodel::ControlClass::DriveSelector ? scaled(kDropDownHeight, dpi_) : 0;
        made[i] = ::CreateWindowExW(k.exStyle, k.name, caption,
                                    WS_CHILD | WS_VISIBLE | tab | k.style, 0, 0, 0, height, hwnd(),
                                    reinterpret_cast<HMENU>(INT_PTR{idOf(i)}), instance, nullptr);
        if (const char16_t* name = uimodel::accessibleName(i))
            nameForAccessibility(made[i], wide(name), wide(c.hint));
    }
    for (int i = 0; i < uimodel::kControlCount; ++i)
        controls_[i] = made[i];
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
    // A field's label stands right before it in the z-order, where the system looks for the
    // name of a control without a caption. Labels take no focus, so the tab order stays.
    for (int i = 0; i < uimodel::kControlCount; ++i)
        if (const int label = uimodel::labelOf(i); label >= 0)
            ::SetWindowPos(made[label], ::GetWindow(made[i], GW_HWNDPREV), 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    makeChooserList(DirectoryListBox1, *this, uimodel::ListId::Folders);
    makeChooserList(FileListBox1, *this, uimodel::ListId::Files);
    // Each limit field's two arrows, which show the field's hint too.
    arrows_[0] = makeLimitField(SpinEdit1, hwnd());
    arrows_[1] = makeLimitField(SpinEdit2, hwnd());

    // Each control's hint; the limit fields' arrows show their field's.
    std::vector<std::pair<HWND, const char16_t*>> hinted;
    for (int i = 0; i < uimodel::kControlCount; ++i)
        if (controls[i].hint)
            hinted.push_back({made[i], controls[i].hint});
    for (int f = 0; f < 2; ++f) {
        const char16_t* text = controls[f == 0 ? uimodel::SpinEdit1 : uimodel::SpinEdit2].hint;
        hinted.push_back({arrows_[f].first, text});
        hinted.push_back({arrows_[f].second, text});
        nameForAccessibility(arrows_[f].first, wide(uimodel::kSpinUpName), wide(text));
        nameForAccessibility(arrows_[f].second, wide(uimodel::kSpinDownName), wide(text));
    }
    tips_ = makeHints(hwnd(), hinted);

    model_.setVolumes(listDrives());
    layOut();
}

void TForm1::layOut() {
    // The old font goes once none uses it.
    const HFONT old = font_;
    makeFont();
    placeControls();
    sizeRows();
    measureDriveField();
    fitHints(tips_, dpi_);
    if (old)
        ::DeleteObject(old);
    loadIcons();
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

void TForm1::makeFont() {
    font_ = windowFontFor(dpi_);
}

void TForm1::placeControls() {
    const auto controls = uimodel::mainWindowControls();
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    for (int i = 0; i < uimodel::kControlCount; ++i) {
        const HWND w = controls_[i];
        ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        const uimodel::Rect r = scaled(controls[i].rect, dpi_);
        switch (controls[i].cls) {
        case uimodel::ControlClass::LimitField:
            placeLimitField(w, arrows_[i == uimodel::SpinEdit1 ? 0 : 1], r,
                            scaled(uimodel::kSpinArrowWidth, dpi_));
            break;
        case uimodel::ControlClass::DriveSelector:
            ::SetWindowPos(w, nullptr, r.left, r.top, r.width, scaled(kDropDownHeight, dpi_),
                           flags);
            break;
        case uimodel::ControlClass::Label:
            ::SetWindowPos(w, nullptr, r.left, r.top, r.width, r.height, flags);
            fitLabelToCaption(w, controls[i].caption, r);
            break;
        default:
            ::SetWindowPos(w, nullptr, r.left, r.top, r.width, r.height, flags);
            break;
        }
    }
}

void TForm1::fitLabelToCaption(HWND label, const char16_t* caption, const uimodel::Rect& r) {
    // A label sizes itself to its caption: the stated size, or wider where the font draws
    // wider, with the last column of ink.
    HDC dc = ::GetDC(label);
    const HGDIOBJ was = ::SelectObject(dc, font_);
    const wchar_t* text = wide(caption);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
    ::SelectObject(dc, was);
    ::ReleaseDC(label, dc);
    if (extent.cx + 1 > r.width)
        ::SetWindowPos(label, nullptr, 0, 0, extent.cx + 1, r.height,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void TForm1::sizeRows() {
    // The rows, as high as the DPI makes them.
    ::SendMessageW(DirectoryListBox1, LB_SETITEMHEIGHT, 0,
                   scaled(uimodel::kFolderItemHeight, dpi_));
    ::SendMessageW(DriveComboBox1, CB_SETITEMHEIGHT, 0, scaled(uimodel::kFolderItemHeight, dpi_));
    ::SendMessageW(FileListBox1, LB_SETITEMHEIGHT, 0, scaled(uimodel::kFileItemHeight, dpi_));
}

void TForm1::measureDriveField() {
    // Systems differ in what the frame adds to the selection field: told by measuring.
    const int selectorHeight =
        scaled(uimodel::mainWindowControls()[uimodel::DriveComboBox1].rect.height, dpi_);
    driveFieldHeight_ = scaled(kFieldHeight, dpi_);
    ::SendMessageW(DriveComboBox1, CB_SETITEMHEIGHT, WPARAM(-1), driveFieldHeight_);
    for (int tries = 0; tries < 4; ++tries) {
        RECT now;
        ::GetWindowRect(DriveComboBox1, &now);
        const int off = selectorHeight - (now.bottom - now.top);
        if (off == 0)
            break;
        driveFieldHeight_ += off;
        ::SendMessageW(DriveComboBox1, CB_SETITEMHEIGHT, WPARAM(-1), driveFieldHeight_);
    }
}

void TForm1::loadIcons() {
    // The caption's and the task switcher's icons, drawn at their size for the DPI.
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    for (auto [which, size, icon] :
         {std::tuple{ICON_SMALL, 16, &smallIcon_}, std::tuple{ICON_BIG, 32, &bigIcon_}}) {
        const HICON was = *icon;
        *icon = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                scaled(size, dpi_), scaled(size, dpi_), 0));
        ::SendMessageW(hwnd(), WM_SETICON, which, reinterpret_cast<LPARAM>(*icon));
        if (was)
            ::DestroyIcon(was);
    }
}

void TForm1::fitClientArea() {
    // Whatever the frame is at this DPI, the client area is the layout's.
    const uimodel::Rect client = scaled(uimodel::kMainWindowRect, dpi_);
    jr::win::fitClientArea(hwnd(), client.width, client.height);
}

void TForm1::chooserChanged(ChooserChange change) {
    switch (change) {
    case ChooserChange::Names:
        drawFileNames(FileListBox1, model_);
        [[fallthrough]];
    case ChooserChange::Folders:
        drawFolderRows(DirectoryListBox1, model_);
        drawDrive(DriveComboBox1, model_);
        break;
    case ChooserChange::Highlight:
        drawFolderHighlight(DirectoryListBox1, model_);
        break;
    case ChooserChange::Selection:
        drawFileSelection(FileListBox1, model_);
        break;
    }
}

void TForm1::chooseDrive(int index) {
    try {
        entered(model_.chooseVolume(index));
    } catch (...) {
        // The lists keep their folder; so does the selector.
        drawDrive(DriveComboBox1, model_);
        throw;
    }
}

UINT TForm1::itemHeight(const MEASUREITEMSTRUCT& m) const {
    // The drive selector's field, as high as makes the selector 19 with its frame.
    return m.CtlType == ODT_COMBOBOX && m.itemID == static_cast<UINT>(-1)
               ? static_cast<UINT>(driveFieldHeight_)
               : static_cast<UINT>(scaled(uimodel::kFolderItemHeight, dpi_));
}

void TForm1::drawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlID == static_cast<UINT>(idDirList))
        drawFolderRow(item, model_, font_, dpi_);
    else if (item.CtlID == static_cast<UINT>(idDrives))
        drawDriveRow(item, model_, font_, dpi_);
}

void TForm1::command(int id, int code) {
    if (code == BN_CLICKED && id == idButton1)
        Button1Click();
    else if (code == BN_CLICKED && id == idButton2)
        Button2Click();
    else if (code == BN_CLICKED && id == idButton3)
        Button3Click();
    else if (id == idDrives && code == CBN_SELCHANGE)
        chooseDrive(static_cast<int>(::SendMessageW(DriveComboBox1, CB_GETCURSEL, 0, 0)));
}

void TForm1::changeDpi(int dpi, const RECT& offered) {
    // Moved to a monitor of another scale: everything at the new DPI, in the place offered.
    dpi_ = dpi;
    layOut();
    ::SetWindowPos(hwnd(), nullptr, offered.left, offered.top, offered.right - offered.left,
                   offered.bottom - offered.top, SWP_NOZORDER | SWP_NOACTIVATE);
    fitClientArea();
}

void TForm1::activate(bool inactive, bool minimised) {
    // The focus leaves with the window and comes back to the same control, after a box as
    // after another window.
    if (inactive) {
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(hwnd(), focus))
            lastFocus_ = focus;
    } else if (!minimised) {
        ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) ? lastFocus_ : DirectoryListBox1);
    }
}

LRESULT TForm1::handle(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    guarded([&] { result = react(msg, wp, lp); });
    return result;
}

LRESULT TForm1::react(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight =
            itemHeight(*reinterpret_cast<const MEASUREITEMSTRUCT*>(lp));
        return TRUE;
    case WM_DRAWITEM:
        drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_COMMAND:
        command(LOWORD(wp), HIWORD(wp));
        return 0;
    case kGetDpiScaledSize: {
        // The size the window takes on a monitor of another DPI: the layout's client area there.
        const uimodel::Rect client = scaled(uimodel::kMainWindowRect, static_cast<int>(wp));
        const RECT frame =
            frameFor(client.width, client.height, kFormStyle, 0, static_cast<int>(wp));
        auto* size = reinterpret_cast<SIZE*>(lp);
        size->cx = frame.right - frame.left;
        size->cy = frame.bottom - frame.top;
        return TRUE;
    }
    case WM_DPICHANGED:
        changeDpi(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
    case WM_ACTIVATE:
        activate(LOWORD(wp) == WA_INACTIVE, HIWORD(wp) != 0);
        return 0;
    case WM_SYSCOMMAND:
        // Minimised as the application: its taskbar entry stays, the window goes with it.
        if ((wp & 0xFFF0) == SC_MINIMIZE) {
            ::ShowWindow(hwnd(), SW_HIDE);
            ::ShowWindow(applicationWindow(), SW_MINIMIZE);
            return 0;
        }
        return ::DefWindowProcW(hwnd(), msg, wp, lp);
    case WindowRunWatcher::kRunChanged:
        watcher_->takeProgress();
        return 0;
    case WM_TIMER:
        if (wp == WindowRunWatcher::kDelayTimer)
            watcher_->delayTimerFired();
        return 0;
    case WM_CLOSE:
        // Closed while a run works, the window waits for the picture being written.
        if (!watcher_->closeAsked())
            return 0;
        return ::DefWindowProcW(hwnd(), msg, wp, lp);
    case WM_QUERYENDSESSION:
        watcher_->sessionEnding();
        return TRUE;
    case WM_ENDSESSION:
        if (wp)
            watcher_->sessionEnding();
        return 0;
    case WM_DESTROY:
        // A quit held back for a run ends the program with its own code.
        ::PostQuitMessage(watcher_->view().quitCode());
        return 0;
    default:
        return ::DefWindowProcW(hwnd(), msg, wp, lp);
    }
}

void TForm1::Button1Click() {
    WindowDialogs dialogs;
    try {
        runBatch(runRequest(), dialogs, *watcher_);
    } catch (const std::exception& error) {
        showException(error); // the taskbar button shows the error meanwhile
    }
    watcher_->endBoxAnswered();
}

void TForm1::Button2Click() {
    model_.selectAll(true);
    chooserChanged(ChooserChange::Selection);
}

void TForm1::Button3Click() {
    model_.selectAll(false);
    chooserChanged(ChooserChange::Selection);
}

} // namespace jr::win
