// The application's own window, the guarded message loop and the error display.
#include "application.h"

#include "base/errors.h"
#include "base/winpath.h"
#include "dpi.h"
#include "msgbox.h"
#include "window.h"

#include "uimodel/messagebox.h"
#include "uimodel/texts.h"

namespace jr::win {

namespace {
// Null until setMainWindow() is called. The application's window can receive messages before that,
// so applicationProc tests it before each use.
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
class ApplicationWindow final : public Window {
  public:
    ApplicationWindow() {
        const POINT at = centredOn(nullptr, 0, 0);
        if (create({L"TApplication", L"MAINICON", false}, 0, wide(uimodel::kApplicationTitle),
                   WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, at.x,
                   at.y, 0, 0, nullptr))
            ::SendMessageW(
                hwnd(), WM_SETICON, ICON_BIG,
                reinterpret_cast<LPARAM>(::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON")));
    }

  private:
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override {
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
            if ((wp & 0xFFF0) == SC_RESTORE && ::IsIconic(hwnd())) {
                // The entry restored: the main window comes back with it.
                const LRESULT result = byDefault(msg, wp, lp);
                if (gMainWindow) {
                    ::ShowWindow(gMainWindow, SW_SHOW);
                    activateMainWindow();
                }
                return result;
            }
            break;
        }
        return byDefault(msg, wp, lp);
    }
};

} // namespace

HWND applicationWindow() {
    // Made once and kept to the process's end, as the taskbar entry is.
    static const ApplicationWindow* window = new ApplicationWindow;
    return window->hwnd();
}

void processMessage(HWND form, MSG& msg) {
    // IsDialogMessageW dispatches what it handles, so a message it accepts must not be dispatched
    // a second time. An error in a handler is shown, and the loop goes on to the next message.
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
    // Both are read before the box opens, since the box takes the activation and the focus. A
    // mouse capture is let go so that clicks can reach the box.
    const HWND active = ::GetActiveWindow();
    const HWND focus = ::GetFocus();
    if (::GetCapture())
        ::ReleaseCapture();
    // std::wstring and std::u16string are separate types though both hold 16-bit units here, so
    // the text is copied unit by unit on the way to the shared rule and back.
    const std::wstring message = widen(error.what());
    const std::u16string shown =
        uimodel::errorDisplayText(std::u16string(message.begin(), message.end()));
    messageDlg(gMainWindow, std::wstring(shown.begin(), shown.end()), MsgKind::Error, mbOK,
               wide(uimodel::kApplicationTitle));
    if (active)
        ::SetActiveWindow(active);
    // Comes after the activation, which can itself move the focus. The control may have been
    // destroyed while the box was open, hence IsWindow.
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
}

// After an error is shown this returns normally. The rest of f is skipped, but the caller carries
// on.
void guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& error) {
        showException(error);
    }
}

} // namespace jr::win
