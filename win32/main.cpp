// Program entry on Windows: start-up, the main window, the guarded message loop, exit codes.
#include "application.h"
#include "base/errors.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "run/startup.h"

#include "uimodel/messagebox.h"
#include "uimodel/texts.h"

#include <memory>

#include <commctrl.h>
#include <objbase.h>
#include <windows.h>

namespace {

// The start-up error box: "Application Error", the kind, the module and the address of the
// raise, then the message.
void showStartupError(const std::exception& error) {
    const auto* ours = dynamic_cast<const jr::Exception*>(&error);
    const std::string kind = ours ? ours->className() : "Exception";
    const auto address = reinterpret_cast<uint64_t>(ours ? ours->address() : nullptr);
    wchar_t module[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring name = module;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    const std::wstring k = jr::win::toWide(kind), m = jr::win::toWide(error.what());
    const std::u16string text = jr::uimodel::startupErrorText(
        std::u16string(k.begin(), k.end()), std::u16string(name.begin(), name.end()), address,
        std::u16string(m.begin(), m.end()));
    ::MessageBoxW(nullptr, std::wstring(text.begin(), text.end()).c_str(),
                  jr::win::wide(jr::uimodel::kStartupErrorCaption),
                  MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    jr::startUp();
    // The taskbar button's progress is a COM object of the shell's.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    HDC screen = ::GetDC(nullptr);
    jr::useScreenDepth(::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES));
    ::ReleaseDC(nullptr, screen);

    // The command line is read by nothing.
    std::unique_ptr<jr::win::TForm1> form;
    try {
        form = std::make_unique<jr::win::TForm1>();
        jr::win::setMainWindow(form->Handle());
        form->Show(showCommand);
    } catch (const std::exception& error) {
        showStartupError(error);
        return 1;
    }

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        jr::win::processMessage(form->Handle(), msg);
    jr::win::setMainWindow(nullptr);
    form.reset();
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return static_cast<int>(msg.wParam);
}
