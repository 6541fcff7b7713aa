// The application's own window, the guarded message loop and the error display.
#include "application.h"

#include "base/errors.h"
#include "base/winpath.h"
#include "dpi.h"
#include "msgbox.h"

#include "uimodel/messagebox.h"
#include "uimodel/texts.h"

namespace jr::win {

namespace {
HWND gMainWindow = nullptr;
} // namespace

HWND mainWindow() {
    return gMainWindow;
}

namespace {

// The main window, or the box open over it.
void activateMainWindow() {
    ::SetActiveWindow(::GetLastActivePopup(gMainWindow));
}

// The application's window stands for the application in the taskbar: activating it activates
// the main window or the box open over it, closing it closes the main window.
LRESULT CALLBACK applicationProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE && gMainWindow && ::IsWindowVisible(gMainWindow)) {
            activateMainWindow();
            return 0;
        }
        break;
    case WM_CLOSE:
        if (gMainWindow)
            ::PostMessageW(gMainWindow, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_RESTORE && ::IsIconic(w)) {
            // The entry restored: the main window comes back with it.
            const LRESULT result = ::DefWindowProcW(w, msg, wp, lp);
            if (gMainWindow) {
                ::ShowWindow(gMainWindow, SW_SHOW);
                activateMainWindow();
            }
            return result;
        }
        break;
    }
    return ::DefWindowProcW(w, msg, wp, lp);
}

} // namespace

HWND applicationWindow() {
    static HWND window = [] {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = applicationProc;
        wc.hInstance = instance;
        wc.hIcon = ::LoadIconW(instance, L"MAINICON");
        wc.lpszClassName = L"TApplication";
        ::RegisterClassW(&wc);
        const POINT at = centredOn(nullptr, 0, 0);
        HWND w =
            ::CreateWindowExW(0, wc.lpszClassName, wide(uimodel::kApplicationTitle),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              at.x, at.y, 0, 0, nullptr, nullptr, instance, nullptr);
        if (w)
            ::SendMessageW(w, WM_SETICON, ICON_BIG,
                           reinterpret_cast<LPARAM>(::LoadIconW(instance, L"MAINICON")));
        return w;
    }();
    return window;
}

void processMessage(HWND form, MSG& msg) {
    guarded([&] {
        if (::IsDialogMessageW(form, &msg))
            return;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    });
}

void setMainWindow(HWND window) {
    gMainWindow = window;
}

void showException(const std::exception& error) {
    const HWND active = ::GetActiveWindow();
    const HWND focus = ::GetFocus();
    if (::GetCapture())
        ::ReleaseCapture();
    const std::wstring message = widen(error.what());
    const std::u16string shown =
        uimodel::errorDisplayText(std::u16string(message.begin(), message.end()));
    messageDlg(gMainWindow, std::wstring(shown.begin(), shown.end()), MsgKind::Error, mbOK,
               wide(uimodel::kApplicationTitle));
    if (active)
        ::SetActiveWindow(active);
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
}

void guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& error) {
        showException(error);
    }
}

} // namespace jr::win
