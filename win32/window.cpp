// The shell's windows.
#include "window.h"

#include <commctrl.h>

namespace jr::win {

Window::~Window() {
    if (const HWND w = hwnd_) {
        // Its last messages go to the system alone: the object is half gone.
        ::SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        ::DestroyWindow(w);
    }
}

bool Window::create(const OwnClass& cls, DWORD exStyle, const wchar_t* title, DWORD style, int x,
                    int y, int width, int height, HWND parent) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!::GetClassInfoW(instance, cls.name, &wc)) {
        wc = WNDCLASSW{};
        wc.lpfnWndProc = dispatch;
        wc.hInstance = instance;
        wc.hIcon = cls.icon ? ::LoadIconW(instance, cls.icon) : nullptr;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = cls.background ? reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1) : nullptr;
        wc.lpszClassName = cls.name;
        ::RegisterClassW(&wc);
    }
    ::CreateWindowExW(exStyle, cls.name, title, style, x, y, width, height, parent, nullptr,
                      instance, this);
    return hwnd_ != nullptr;
}

LRESULT CALLBACK Window::dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* made = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        made->hwnd_ = w;
        ::SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    }
    auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
    if (!self) // the messages before WM_NCCREATE
        return ::DefWindowProcW(w, msg, wp, lp);
    const LRESULT result = self->handle(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->destroyed();
    }
    return result;
}

ControlHook::~ControlHook() {
    if (hwnd_)
        ::RemoveWindowSubclass(hwnd_, dispatch, reinterpret_cast<UINT_PTR>(this));
}

bool ControlHook::hook(HWND control) {
    hwnd_ = control;
    // The object is the hook's own number: hooks of several objects stand on one control.
    if (::SetWindowSubclass(control, dispatch, reinterpret_cast<UINT_PTR>(this),
                            reinterpret_cast<DWORD_PTR>(this)))
        return true;
    hwnd_ = nullptr;
    return false;
}

LRESULT ControlHook::byDefault(UINT msg, WPARAM wp, LPARAM lp) {
    return ::DefSubclassProc(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK ControlHook::dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                       DWORD_PTR data) {
    auto* self = reinterpret_cast<ControlHook*>(data);
    if (msg != WM_NCDESTROY)
        return self->handle(msg, wp, lp);
    // Unhooked before the control's own procedure ends it, as the system asks.
    ::RemoveWindowSubclass(w, dispatch, id);
    self->hwnd_ = nullptr;
    const LRESULT result = ::DefSubclassProc(w, msg, wp, lp);
    self->destroyed();
    return result;
}

} // namespace jr::win
