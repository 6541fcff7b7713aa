// The taskbar button's progress: the shell's COM object, where the system offers one.
#pragma once

#include <windows.h>

struct ITaskbarList3;

namespace jr::win {

class TaskbarProgress {
  public:
    // Without COM or the interface there is just no bar in the button.
    TaskbarProgress();
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // The application window's button shows value of range, the error state or nothing.
    void progress(int value, int range);
    void error();
    void clear();

  private:
    void state(int flags);

    ITaskbarList3* list_ = nullptr;
};

} // namespace jr::win
