// The progress box and the window's loop while a run works.
#include "progressform.h"

#include "application.h"
#include "dpi.h"

#include "uimodel/progressbox.h"
#include "uimodel/texts.h"

#include <commctrl.h>
#include <shobjidl.h>

namespace jr::win {

namespace {

constexpr wchar_t kBoxClass[] = L"TProgressForm";

constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kBoxExStyle = WS_EX_DLGMODALFRAME;

HWND makeChild(HWND box, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    return ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, box,
                             reinterpret_cast<HMENU>(INT_PTR{id}), ::GetModuleHandleW(nullptr),
                             nullptr);
}

void place(HWND control, const uimodel::Rect& r, HFONT font) {
    ::SetWindowPos(control, nullptr, r.left, r.top, r.width, r.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// The box's frame around its client area at a DPI.
SIZE boxSize(int dpi) {
    const uimodel::Rect client = scaled(uimodel::kProgressClient, dpi);
    const RECT frame = frameFor(client.width, client.height, kBoxStyle, kBoxExStyle, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

} // namespace

LRESULT CALLBACK progressProc(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
        ::SetWindowLongPtrW(
            box, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* watcher = reinterpret_cast<WindowRunWatcher*>(::GetWindowLongPtrW(box, GWLP_USERDATA));
    switch (msg) {
    case WM_COMMAND: // the button, or Esc through the dialog keys
        if (LOWORD(wp) == IDCANCEL && watcher)
            watcher->askStop();
        return 0;
    case WM_CLOSE: // the box goes when the run has ended
        if (watcher)
            watcher->askStop();
        return 0;
    case WM_DPICHANGED:
        if (watcher)
            watcher->changeDpi(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
    default:
        return ::DefWindowProcW(box, msg, wp, lp);
    }
}

WindowRunWatcher::WindowRunWatcher(HWND window) : window_(window) {
    // The taskbar shows the progress where the system offers it; without COM or the interface
    // there is just no bar in the button.
    ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                       reinterpret_cast<void**>(&taskbar_));
    if (taskbar_ && FAILED(taskbar_->HrInit())) {
        taskbar_->Release();
        taskbar_ = nullptr;
    }
}

WindowRunWatcher::~WindowRunWatcher() {
    removeBox();
    if (taskbar_)
        taskbar_->Release();
}

void WindowRunWatcher::changed() {
    ::PostMessageW(window_, kRunChanged, 0, 0);
}

bool WindowRunWatcher::watch(BackgroundRun& run) {
    run_ = &run;
    view_ = uimodel::RunView();
    update();
    // Nothing in the window reacts while the run works: it reads nothing from it.
    ::EnableWindow(window_, FALSE);
    ::SetTimer(window_, kDelayTimer, uimodel::kProgressDelayMs, nullptr);
    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (!run.finished()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) { // the program is told to end: not before the picture is written
            quit = true;
            quitCode = msg.wParam;
            endSession();
            break;
        }
        if (box_ && ::IsDialogMessageW(box_, &msg))
            continue;
        processMessage(window_, msg);
    }
    ::KillTimer(window_, kDelayTimer);
    view_.ended();
    run_ = nullptr;
    // Enabled before the box goes, so that the activation comes back to the window.
    ::EnableWindow(window_, TRUE);
    apply();
    taskbar(run.failed() ? TBPF_ERROR : TBPF_NOPROGRESS);
    if (quit)
        ::PostQuitMessage(static_cast<int>(quitCode));
    return view_.showsEndBox();
}

void WindowRunWatcher::closeWindow() {
    view_.windowClosing();
    apply();
}

void WindowRunWatcher::endSession() {
    BackgroundRun* run = run_;
    if (!run)
        return;
    view_.sessionEnding();
    apply();
    if (view_.waitWanted())
        run->wait();
}

void WindowRunWatcher::askStop() {
    view_.stopAsked();
    apply();
}

void WindowRunWatcher::update() {
    BackgroundRun* run = run_;
    if (!run)
        return;
    const RunProgress p = run->progress();
    view_.progressed(p.written, p.total, p.name);
    if (!run->finished())
        apply();
}

void WindowRunWatcher::delayPassed() {
    ::KillTimer(window_, kDelayTimer);
    if (!run_)
        return;
    view_.delayPassed();
    apply();
}

void WindowRunWatcher::apply() {
    if (BackgroundRun* run = run_; run && view_.stopWanted())
        run->stop();
    if (view_.boxShown() && !box_)
        makeBox();
    if (view_.boxShown() && box_) {
        draw();
    } else if (box_) {
        removeBox();
    }
}

void WindowRunWatcher::removeBox() {
    const HWND box = box_;
    box_ = name_ = bar_ = button_ = nullptr;
    if (box)
        ::DestroyWindow(box);
    if (font_)
        ::DeleteObject(font_);
    font_ = nullptr;
}

void WindowRunWatcher::draw() {
    ::SetWindowTextW(box_, wide(view_.caption().c_str()));
    const uimodel::BarPosition at = view_.bar();
    ::SendMessageW(bar_, PBM_SETRANGE32, 0, at.range);
    ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(at.value), 0);
    ::SetWindowTextW(name_, toWide(view_.name()).c_str());
    if (static_cast<bool>(::IsWindowEnabled(button_)) != view_.stopEnabled())
        ::EnableWindow(button_, view_.stopEnabled());
    taskbar(TBPF_NORMAL, at.value, at.range);
}

void WindowRunWatcher::makeBox() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = progressProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kBoxClass;
        return ::RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    // At the window's DPI, centred on its monitor's work area as the message boxes are.
    const int dpi = dpiOf(window_);
    const SIZE size = boxSize(dpi);
    const POINT at = centredOn(window_, size.cx, size.cy);
    box_ = ::CreateWindowExW(kBoxExStyle, kBoxClass, L"", kBoxStyle, at.x, at.y, size.cx, size.cy,
                             window_, nullptr, instance, this);
    if (!box_)
        return; // no box to be had: the run goes on, as a short one does
    name_ = makeChild(box_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 1001);
    bar_ = makeChild(box_, PROGRESS_CLASSW, nullptr, 0, 1002);
    button_ = makeChild(box_, L"BUTTON", wide(uimodel::kStopCaption), BS_DEFPUSHBUTTON | WS_TABSTOP,
                        IDCANCEL);
    placeBox(dpi);
    draw();
    ::ShowWindow(box_, SW_SHOW);
    ::SetFocus(button_);
}

void WindowRunWatcher::placeBox(int dpi) {
    const HFONT old = font_;
    font_ = windowFontFor(dpi);
    place(name_, scaled(uimodel::kProgressName, dpi), font_);
    place(bar_, scaled(uimodel::kProgressBar, dpi), font_);
    place(button_, scaled(uimodel::kProgressButton, dpi), font_);
    if (old)
        ::DeleteObject(old);
}

void WindowRunWatcher::changeDpi(int dpi, const RECT& offered) {
    if (!box_)
        return;
    placeBox(dpi);
    const SIZE size = boxSize(dpi);
    ::SetWindowPos(box_, nullptr, offered.left, offered.top, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    const uimodel::Rect client = scaled(uimodel::kProgressClient, dpi);
    fitClientArea(box_, client.width, client.height);
}

void WindowRunWatcher::clearTaskbar() {
    taskbar(TBPF_NOPROGRESS);
}

void WindowRunWatcher::taskbar(int state, int written, int total) {
    if (!taskbar_)
        return;
    // The application's window holds the taskbar button.
    const HWND button = applicationWindow();
    taskbar_->SetProgressState(button, static_cast<TBPFLAG>(state));
    if (state == TBPF_NORMAL)
        taskbar_->SetProgressValue(button, static_cast<ULONGLONG>(written),
                                   static_cast<ULONGLONG>(total));
}

} // namespace jr::win
