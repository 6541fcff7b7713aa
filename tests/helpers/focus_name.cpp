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

// What a screen reader hears of a window's own accessible object; COM is set up by the caller.
struct Heard {
    bool found = false;
    long role = 0, state = 0;
    std::string name;
};
Heard hear(HWND w) {
    Heard heard;
    IAccessible* object = nullptr;
    if (!w || ::AccessibleObjectFromWindow(w, OBJID_CLIENT, __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&object)) != S_OK)
        return heard;
    VARIANT self, role, state;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    ::VariantInit(&role);
    ::VariantInit(&state);
    BSTR name = nullptr;
    object->get_accRole(self, &role);
    object->get_accState(self, &state);
    object->get_accName(self, &name);
    heard.found = true;
    heard.role = role.vt == VT_I4 ? role.lVal : 0;
    heard.state = state.vt == VT_I4 ? state.lVal : 0;
    heard.name = utf8(name ? name : L"");
    ::SysFreeString(name);
    object->Release();
    return heard;
}

} // namespace

int main(int argc, char** argv) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (argc == 2 && std::string(argv[1]) == "stop") {
        const HWND box = progressBox();
        const Heard stop = hear(box ? ::GetDlgItem(box, IDCANCEL) : nullptr);
        if (!stop.found)
            return 1;
        std::printf("%s\t%s\n", stop.name.c_str(),
                    stop.state & STATE_SYSTEM_UNAVAILABLE ? "disabled" : "enabled");
        return 0;
    }
    const HWND window = ::FindWindowW(L"TForm1", nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!window || !::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info))
        return 1;
    const Heard focus = hear(info.hwndFocus);
    if (!focus.found)
        return 1;
    const char* known = roleName(focus.role);
    std::printf("%s\t%s\n", known ? known : ("role " + std::to_string(focus.role)).c_str(),
                focus.name.c_str());
    return 0;
}
