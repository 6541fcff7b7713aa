// The taskbar button's progress.
#include "taskbar.h"

#include "application.h"

#include <shobjidl.h>

namespace jr::win {

// Shows progress in the application's taskbar button through a shell COM object. list_ is the only
// state: it is either an initialised interface, released by the destructor, or null, in which case
// requests do nothing.
TaskbarProgress::TaskbarProgress() {
    ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                       reinterpret_cast<void**>(&list_));
    if (list_ && FAILED(list_->HrInit())) {
        list_->Release();
        list_ = nullptr;
    }
}

TaskbarProgress::~TaskbarProgress() {
    if (list_)
        list_->Release();
}

void TaskbarProgress::state(int flags) {
    // The application's window holds the taskbar button.
    if (list_)
        list_->SetProgressState(applicationWindow(), static_cast<TBPFLAG>(flags));
}

void TaskbarProgress::progress(int value, int range) {
    if (!list_)
        return;
    // Set first, because SetProgressValue alone would leave an earlier error state standing.
    state(TBPF_NORMAL);
    list_->SetProgressValue(applicationWindow(), static_cast<ULONGLONG>(value),
                            static_cast<ULONGLONG>(range));
}

void TaskbarProgress::error() {
    state(TBPF_ERROR);
}

void TaskbarProgress::clear() {
    state(TBPF_NOPROGRESS);
}

} // namespace jr::win
