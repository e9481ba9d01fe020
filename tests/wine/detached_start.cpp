// Starts a program as the Start menu does: no console to attach to and no
// standard handles. With --console the program's standard output and error
// are a console of the starter's own instead; with --refuse-window,
// window_refusal.dll, beside it, keeps the program's main window from
// being made. It writes "box TEXT" for each message box the program
// shows, which it then dismisses as OK would, "status N" once the program
// ends, and with --console "console TEXT" for each line the console shows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD RUN_PATIENCE_MS = 60000;
constexpr DWORD LOOK_EVERY_MS = 50;
constexpr int STATIC_TEXT = 0xFFFF;  // the box's text, as the dialog's static control
constexpr SHORT CONSOLE_ROWS_READ = 25;

std::string Narrow(const wchar_t* text, int length) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

struct Boxes {
    DWORD process;
    std::vector<HWND> seen;
};

BOOL CALLBACK DismissNewBox(HWND window, LPARAM lParam) {
    Boxes& boxes = *reinterpret_cast<Boxes*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process != boxes.process || std::wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    for (HWND seen : boxes.seen) {
        if (seen == window) {
            return TRUE;
        }
    }
    boxes.seen.push_back(window);
    wchar_t text[512] = {};
    const int length = GetDlgItemTextW(window, STATIC_TEXT, text, 512);
    // One line for the box, each of its line breaks written as "\n".
    std::string line;
    for (const char c : Narrow(text, length)) {
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    std::printf("box %s\n", line.c_str());
    std::fflush(stdout);
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

void WriteConsoleLines() {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
        return;
    }
    std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
    for (SHORT y = 0; y < CONSOLE_ROWS_READ && y < info.dwSize.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, row.data(), info.dwSize.X, {0, y}, &read);
        while (read > 0 && row[read - 1] == L' ') {
            --read;
        }
        if (read > 0) {
            std::printf("console %s\n", Narrow(row.data(), static_cast<int>(read)).c_str());
        }
    }
    CloseHandle(console);
}

std::wstring Widen(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text) {
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    }
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines end as the tests' other helpers end them.
    _setmode(_fileno(stdout), _O_BINARY);
    bool console = false;
    bool refuseWindow = false;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        console = console || std::strcmp(argv[first], "--console") == 0;
        refuseWindow = refuseWindow || std::strcmp(argv[first], "--refuse-window") == 0;
    }
    if (first == argc) {
        std::fprintf(stderr, "usage: detached_start [--console] [--refuse-window] PROGRAM ...\n");
        return 2;
    }
    FreeConsole();
    if (console && !AllocConsole()) {
        std::fprintf(stderr, "detached_start: no console\n");
        return 1;
    }
    if (refuseWindow) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring library(path, length);
        library = library.substr(0, library.find_last_of(L'\\') + 1) + L"window_refusal.dll";
        HMODULE module = LoadLibraryW(library.c_str());
        const auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
            module != nullptr ? GetProcAddress(module, "RefuseTheProgramsWindow") : nullptr));
        if (hook == nullptr || SetWindowsHookExW(WH_CBT, hook, module, 0) == nullptr) {
            std::fprintf(stderr, "detached_start: cannot hook window creation\n");
            return 1;
        }
    }
    std::wstring commandLine;
    for (int i = first; i < argc; ++i) {
        commandLine += (i > first ? L" \"" : L"\"") + Widen(argv[i]) + L"\"";
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (console) {
        SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
        startup.hStdOutput =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
        startup.hStdError = startup.hStdOutput;
    }
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, console,
                        console ? 0 : DETACHED_PROCESS, nullptr, nullptr, &startup, &started)) {
        std::fprintf(stderr, "detached_start: cannot start the program (error %lu)\n",
                     GetLastError());
        return 1;
    }
    Boxes boxes = {started.dwProcessId, {}};
    const ULONGLONG deadline = GetTickCount64() + RUN_PATIENCE_MS;
    bool hung = false;
    while (WaitForSingleObject(started.hProcess, LOOK_EVERY_MS) == WAIT_TIMEOUT) {
        EnumWindows(DismissNewBox, reinterpret_cast<LPARAM>(&boxes));
        if (!hung && GetTickCount64() > deadline) {
            hung = true;
            std::printf("hung\n");
            TerminateProcess(started.hProcess, 1);
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    std::printf("status %lu\n", status);
    if (console) {
        WriteConsoleLines();
    }
    std::fflush(stdout);
    return 0;
}
