// The shell's windows, each an object: a window of a class of the shell's own, or a control of
// the system's whose messages come to the shell before its own procedure. Either keeps its
// object with the window, gives it each message and tells it when the window has gone: the
// registration, the object's pointer and the dispatch are written here once.
#pragma once

#include <windows.h>

namespace jr::win {

// A class of the shell's own, registered when its first window is made.
struct OwnClass {
    const wchar_t* name;
    const wchar_t* icon = nullptr; // the program's icon resource, or none
    bool background = true;        // the face of the dialogs; false: the window paints it all
};

class Window {
  public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    HWND hwnd() const { return hwnd_; }

  protected:
    Window() = default;
    // A window still there goes with its object.
    virtual ~Window();

    // Makes the window; false when the system gives none.
    bool create(const OwnClass& cls, DWORD exStyle, const wchar_t* title, DWORD style, int x, int y,
                int width, int height, HWND parent);
    // A message of the window, from its creation (WM_NCCREATE) to WM_NCDESTROY.
    virtual LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) { return byDefault(msg, wp, lp); }
    LRESULT byDefault(UINT msg, WPARAM wp, LPARAM lp) {
        return ::DefWindowProcW(hwnd_, msg, wp, lp);
    }
    // After the window's last message; the object may delete itself here.
    virtual void destroyed() {}

  private:
    static LRESULT CALLBACK dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
};

class ControlHook {
  public:
    ControlHook(const ControlHook&) = delete;
    ControlHook& operator=(const ControlHook&) = delete;
    HWND hwnd() const { return hwnd_; }
    // From now on the control's messages come to handle() first; false where the system
    // refuses. A control may carry several hooks.
    bool hook(HWND control);

  protected:
    ControlHook() = default;
    virtual ~ControlHook();

    virtual LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) { return byDefault(msg, wp, lp); }
    // The control's own procedure, or the next hook's.
    LRESULT byDefault(UINT msg, WPARAM wp, LPARAM lp);
    // After the control's last message, unhooked; the object may delete itself here.
    virtual void destroyed() {}

  private:
    static LRESULT CALLBACK dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                     DWORD_PTR data);
    HWND hwnd_ = nullptr;
};

} // namespace jr::win
