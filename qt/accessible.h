// What a screen reader is told beyond what the toolkit tells of itself: the main window is an
// application's frame, and the file list says that it takes several rows.
#pragma once

namespace jr::ui {

// Installs, once, the factory that gives the main window (of the class named) and the file list
// their accessible objects; before either is made.
void installAccessibility(const char* mainWindowClass);

} // namespace jr::ui
