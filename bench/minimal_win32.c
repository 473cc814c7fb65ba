/* minimal_win32 LIBRARY MARKER: the least a Win32 program does before it can
 * ask a web engine for anything: register a class, open and show a window
 * (the shell's default size), load one library (LIBRARY, the engine's) and
 * find its entry point. Then it appends one line to the file MARKER and
 * waits in its message loop until it is closed or killed. It is the
 * yardstick of bench/win_start.sh for the shell's start up to the moment it
 * asks the runtime to create the environment. */
#include <windows.h>

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

int main(void) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) return 2;
    HINSTANCE instance = GetModuleHandleW(NULL);
    WNDCLASSEXW cls = {sizeof cls};
    cls.lpfnWndProc = window_proc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    cls.lpszClassName = L"MinimalWin32";
    if (!RegisterClassExW(&cls)) return 1;
    HWND window = CreateWindowExW(0, cls.lpszClassName, L"minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  1280, 820, NULL, NULL, instance, NULL);
    if (!window) return 1;
    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    HMODULE library = LoadLibraryW(argv[1]);
    if (!library || !GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal")) return 1;
    HANDLE marker = CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(marker, "ready\n", 6, &written, NULL);
    CloseHandle(marker);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
