// DPI: the calls of newer systems where they exist, the system-wide values before them.
#include "dpi.h"

#include "newercall.h"

namespace jr::win {

namespace {

// Looks a user32 function up by name at run time. F must match its real signature, since a name
// carries no types, and each caller below tests the pointer and keeps an older path for null.
template <typename F> F user32Call(const char* name) {
    return newerCall<F>(L"user32.dll", name);
}

} // namespace

// Position and size are rounded separately, so a right edge can land a pixel off: left 1 and width
// 1 at 144 DPI give 2 + 2 = 4, while 2 itself scales to 3.
uimodel::Rect scaled(const uimodel::Rect& r, int dpi) {
    return {scaled(r.left, dpi), scaled(r.top, dpi), scaled(r.width, dpi), scaled(r.height, dpi)};
}

int systemDpi() {
    using GetDpiForSystem = UINT(WINAPI*)();
    static const auto forSystem = user32Call<GetDpiForSystem>("GetDpiForSystem");
    if (forSystem)
        return static_cast<int>(forSystem());
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kLayoutDpi;
}

int dpiOf(HWND window) {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto forWindow = user32Call<GetDpiForWindow>("GetDpiForWindow");
    // A null window, or the zero given for an invalid handle, falls through to the system's DPI.
    if (forWindow && window)
        if (const UINT dpi = forWindow(window))
            return static_cast<int>(dpi);
    return systemDpi();
}

RECT frameFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = user32Call<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, clientWidth, clientHeight};
    if (!adjust || !adjust(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The client area starts at 0,0, so left and top come out at or below zero; the outer size is
    // right - left by bottom - top.
    return frame;
}

void fitClientArea(HWND window, int width, int height) {
    RECT outer, now;
    ::GetWindowRect(window, &outer);
    ::GetClientRect(window, &now);
    // What the client area lacks is added to the outer size: 400 wanted, 396 now and 412 outside
    // give dx 4 and a new width of 416.
    const int dx = width - (now.right - now.left), dy = height - (now.bottom - now.top);
    if (dx != 0 || dy != 0)
        ::SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + dx,
                       outer.bottom - outer.top + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without the per-DPI call the system-wide metrics are taken and the height alone is rescaled: -12
// on a 96-DPI system becomes -18 for 144.
HFONT messageFontFor(int dpi) {
    using ParametersForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    static const auto forDpi = user32Call<ParametersForDpi>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (forDpi &&
        forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi)))
        return ::CreateFontIndirectW(&metrics.lfMessageFont);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The system's font is at the system's DPI.
    metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, dpi, systemDpi());
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

HFONT windowFontFor(int dpi) {
    // A negative height asks for the character height without internal leading: -11 at 96 DPI, -22
    // at 192.
    return ::CreateFontW(scaled(-11, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

RECT workAreaOf(HWND owner) {
    const HMONITOR monitor = owner ? ::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                   : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && ::GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    // The whole primary screen, kept if the work area query below fails.
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

POINT centredOn(HWND owner, int width, int height) {
    const RECT area = workAreaOf(owner);
    // A window larger than the area gets a negative offset and starts above or left of it.
    return {area.left + (area.right - area.left - width) / 2,
            area.top + (area.bottom - area.top - height) / 2};
}

} // namespace jr::win
