// Prints "role<TAB>name" in UTF-8 of the control that has the focus in the running program, read
// through its accessible object as a Windows screen reader reads it, for the end-to-end test of
// a run by keys alone; with "stop", "name<TAB>enabled" or "name<TAB>disabled" of the progress
// box's stop button, read the same way. Exits 1 when the program, a focus or the box is not found.
//   focus_name.exe [stop]
#include <cstdio>
#include <string>

#include <oleacc.h>
#include <windows.h>

namespace {

std::string utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// The roles the main window's controls have, by the names the other platform's bus gives them.
const char* roleName(long role) {
    switch (role) {
    case ROLE_SYSTEM_LIST:
        return "list";
    case ROLE_SYSTEM_COMBOBOX:
        return "combo box";
    case ROLE_SYSTEM_TEXT:
        return "text";
    case ROLE_SYSTEM_PUSHBUTTON:
        return "push button";
    default:
        return nullptr;
    }
}

// The progress box of the running program: the window whose caption counts its pictures.
HWND progressBox() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND w, LPARAM out) {
            wchar_t title[64] = L"";
            ::GetWindowTextW(w, title, 64);
            if (::IsWindowVisible(w) && std::wstring(title).rfind(L"Изменено рисунков: ", 0) == 0) {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The stop button's name and whether a screen reader hears it as unavailable.
int printStopState() {
    const HWND box = progressBox();
    const HWND button = box ? ::GetDlgItem(box, IDCANCEL) : nullptr;
    if (!button)
        return 1;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* object = nullptr;
    if (::AccessibleObjectFromWindow(button, OBJID_CLIENT, __uuidof(IAccessible),
                                     reinterpret_cast<void**>(&object)) != S_OK)
        return 1;
    VARIANT self, state;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    ::VariantInit(&state);
    BSTR name = nullptr;
    object->get_accState(self, &state);
    object->get_accName(self, &name);
    const bool off = state.vt == VT_I4 && (state.lVal & STATE_SYSTEM_UNAVAILABLE);
    std::printf("%s\t%s\n", utf8(name ? name : L"").c_str(), off ? "disabled" : "enabled");
    ::SysFreeString(name);
    object->Release();
    ::CoUninitialize();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "stop")
        return printStopState();
    const HWND window = ::FindWindowW(L"TForm1", nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!window || !::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) ||
        !info.hwndFocus)
        return 1;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* object = nullptr;
    if (::AccessibleObjectFromWindow(info.hwndFocus, OBJID_CLIENT, __uuidof(IAccessible),
                                     reinterpret_cast<void**>(&object)) != S_OK)
        return 1;
    VARIANT self, role;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    ::VariantInit(&role);
    BSTR name = nullptr;
    object->get_accRole(self, &role);
    object->get_accName(self, &name);
    const long roleId = role.vt == VT_I4 ? role.lVal : 0;
    const char* known = roleName(roleId);
    std::printf("%s\t%s\n", known ? known : ("role " + std::to_string(roleId)).c_str(),
                utf8(name ? name : L"").c_str());
    ::SysFreeString(name);
    object->Release();
    ::CoUninitialize();
    return 0;
}
