// The progress box and the window's loop while a run works.
#include "progressform.h"

#include "application.h"
#include "dpi.h"

#include "uimodel/progressbox.h"
#include "uimodel/runview.h"
#include "uimodel/texts.h"

#include <commctrl.h>

namespace jr::win {

namespace {

// Runs a modal-like message loop beside a background run and shows its progress in a box and on
// the taskbar button. Window messages, box commands and the delay timer become events for feed,
// which hands them to view_ and carries out the effects it returns. The watcher itself thus
// decides little: showing the box, stopping the run and refusing a close all come back as effects.
// run_ is set only while watch is running, and box_ is null whenever no box is open, so the other
// methods test these before use.
constexpr wchar_t kBoxClass[] = L"TProgressForm";

constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kBoxExStyle = WS_EX_DLGMODALFRAME;

// Children start with no size or font; placeBox gives them both. For a child window the menu
// parameter carries the control id.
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

LRESULT WindowRunWatcher::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND: // the button, or Esc through the dialog keys
        if (LOWORD(wp) == IDCANCEL)
            stopAsked();
        return 0;
    case WM_CLOSE: // the box goes when the run has ended
        stopAsked();
        return 0;
    case WM_DPICHANGED:
        changeDpi(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
    default:
        return byDefault(msg, wp, lp);
    }
}

WindowRunWatcher::WindowRunWatcher(HWND window) : window_(window) {}

// An open box holds this object's address in its user data, so it has to go before the object
// does.
WindowRunWatcher::~WindowRunWatcher() {
    removeBox();
}

// Posting returns at once, so the calling thread doesn't wait for the window. The message carries
// no figures; takeProgress asks the run for its current ones.
void WindowRunWatcher::changed() {
    ::PostMessageW(window_, kRunChanged, 0, 0);
}

bool WindowRunWatcher::watch(BackgroundRun& run) {
    run_ = &run;
    looping_ = true;
    const RunProgress p = run.progress();
    started(p.written, p.total, p.name);
    ::SetTimer(window_, kDelayTimer, uimodel::kProgressDelayMs, nullptr);
    MSG msg;
    // The run's end is fed here, between messages, not from a window's procedure: the box is
    // destroyed with no message of the window in hand, so the activation returns at once.
    while (looping_) {
        if (run.finished()) {
            ended(run.failed());
            continue;
        }
        if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            // The program is told to end: not before the picture being written is.
            quitAsked(static_cast<int>(msg.wParam));
            continue;
        }
        if (hwnd() && ::IsDialogMessageW(hwnd(), &msg))
            continue;
        processMessage(window_, msg);
    }
    ::KillTimer(window_, kDelayTimer);
    // A quit ended the loop on a run waited for, whose end comes now.
    if (view().running())
        ended(run.failed());
    run_ = nullptr; // ended: nothing of it is asked after this
    return view().showsEndBox();
}

void WindowRunWatcher::takeProgress() {
    BackgroundRun* run = run_;
    if (!run)
        return;
    const RunProgress p = run->progress();
    progressed(p.written, p.total, p.name);
}

void WindowRunWatcher::delayTimerFired() {
    ::KillTimer(window_, kDelayTimer);
    delayPassed();
}

void WindowRunWatcher::carryOut(uimodel::RunEffect effect) {
    using E = uimodel::RunEffect;
    BackgroundRun* run = run_;
    switch (effect) {
    case E::BlockInput:
        ::EnableWindow(window_, FALSE);
        break;
    case E::UnblockInput:
        ::EnableWindow(window_, TRUE);
        break;
    case E::ShowBox:
        makeBox();
        break;
    case E::DrawBox:
        if (hwnd())
            draw();
        break;
    case E::RemoveBox:
        removeBox();
        break;
    case E::StopRun:
        if (run)
            run->stop();
        break;
    case E::WaitForRun:
        if (run)
            run->wait();
        break;
    case E::EndLoop:
        looping_ = false;
        break;
    case E::TaskbarProgress: {
        const uimodel::BarPosition at = view().bar();
        taskbar_.progress(at.value, at.range);
        break;
    }
    case E::TaskbarError:
        taskbar_.error();
        break;
    case E::TaskbarClear:
        taskbar_.clear();
        break;
    case E::RefuseClose: // the caller's to carry out
        break;
    case E::CloseWindow:
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
        break;
    case E::RepostQuit:
        ::PostQuitMessage(view().quitCode());
        break;
    }
}

void WindowRunWatcher::removeBox() {
    name_ = bar_ = button_ = nullptr;
    if (const HWND box = hwnd())
        ::DestroyWindow(box);
    if (font_)
        ::DeleteObject(font_);
    font_ = nullptr;
}

void WindowRunWatcher::draw() {
    ::SetWindowTextW(hwnd(), wide(view().caption().c_str()));
    const uimodel::BarPosition at = view().bar();
    ::SendMessageW(bar_, PBM_SETRANGE32, 0, at.range);
    ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(at.value), 0);
    ::SetWindowTextW(name_, toWide(view().name()).c_str());
    if (static_cast<bool>(::IsWindowEnabled(button_)) != view().stopEnabled())
        ::EnableWindow(button_, view().stopEnabled());
}

void WindowRunWatcher::makeBox() {
    // At the window's DPI, centred on its monitor's work area as the message boxes are.
    const int dpi = dpiOf(window_);
    const SIZE size = boxSize(dpi);
    const POINT at = centredOn(window_, size.cx, size.cy);
    if (!create({kBoxClass}, kBoxExStyle, L"", kBoxStyle, at.x, at.y, size.cx, size.cy, window_))
        return; // no box to be had: the run goes on, as a short one does
    const HWND box = hwnd();
    name_ = makeChild(box, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 1001);
    bar_ = makeChild(box, PROGRESS_CLASSW, nullptr, 0, 1002);
    button_ = makeChild(box, L"BUTTON", wide(uimodel::kStopCaption), BS_DEFPUSHBUTTON | WS_TABSTOP,
                        IDCANCEL);
    placeBox(dpi);
    draw();
    ::ShowWindow(box, SW_SHOW);
    ::SetFocus(button_);
}

void WindowRunWatcher::placeBox(int dpi) {
    // The old font is deleted only after all three controls have taken the new one.
    const HFONT old = font_;
    font_ = windowFontFor(dpi);
    place(name_, scaled(uimodel::kProgressName, dpi), font_);
    place(bar_, scaled(uimodel::kProgressBar, dpi), font_);
    place(button_, scaled(uimodel::kProgressButton, dpi), font_);
    if (old)
        ::DeleteObject(old);
}

void WindowRunWatcher::changeDpi(int dpi, const RECT& offered) {
    if (!hwnd())
        return;
    placeBox(dpi);
    const SIZE size = boxSize(dpi);
    ::SetWindowPos(hwnd(), nullptr, offered.left, offered.top, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    const uimodel::Rect client = scaled(uimodel::kProgressClient, dpi);
    fitClientArea(hwnd(), client.width, client.height);
}

} // namespace jr::win
