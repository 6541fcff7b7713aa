// The Windows application: its own window that holds the taskbar entry, the main window, the
// guarded message loop, the error display and the guard that keeps errors out of the system's
// frames.
#pragma once

#include "text.h"

#include <exception>
#include <functional>
#include <string>

#include <windows.h>

namespace jr::win {

// The main window, once made: boxes belong to it.
HWND mainWindow();
void setMainWindow(HWND window);

// The application's own window: hidden behind a zero size, titled with the application title and
// carrying its icon, it owns the main window, so that the taskbar entry is the application's.
// Made on first use.
HWND applicationWindow();

// One message of the main loop, guarded: the dialog keys of the main window (Tab, the arrows,
// Enter on a focused button) first, then translated and dispatched.
void processMessage(HWND form, MSG& msg);

// Shows an error's message in the error box (the application title as its caption, "." added
// by the shared rule), then gives the focus back to where it was.
void showException(const std::exception& error);

// Runs f; an error escaping it goes to the error display. Every window procedure runs its work
// under it, since no error may cross the system's frames.
void guarded(const std::function<void()>& f);

} // namespace jr::win
