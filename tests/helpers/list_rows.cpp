// Prints, a line each in UTF-8, the rows that the running program's file list shows, read from
// outside as another program reads a list box; the end-to-end test tells by them which file each
// row is. Exits 1 when no such window is open.
//   list_rows.exe
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

// The file list: the main window's list box that takes several rows at once.
BOOL CALLBACK findFileList(HWND child, LPARAM found) {
    wchar_t cls[16] = L"";
    ::GetClassNameW(child, cls, 16);
    if (_wcsicmp(cls, L"ListBox") == 0 && (::GetWindowLongW(child, GWL_STYLE) & LBS_EXTENDEDSEL)) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int main() {
    const HWND window = ::FindWindowW(L"TForm1", nullptr);
    HWND list = nullptr;
    if (window)
        ::EnumChildWindows(window, findFileList, reinterpret_cast<LPARAM>(&list));
    if (!list)
        return 1;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1,
                          L'\0');
        text.resize(static_cast<std::size_t>(
            ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                            nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              n, nullptr, nullptr);
        std::printf("%s\n", utf8.c_str());
    }
    return 0;
}
