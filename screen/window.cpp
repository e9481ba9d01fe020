// Chooses the backend and hands each verb to it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "backend.h"

namespace {

const WindowBackend* chosen = nullptr;

// Beside the program in a build tree; below the library directory once
// installed.
std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return ".";
    }
    const std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/'));
}

const WindowBackend* LoadSdlBackend(std::string& error) {
    const std::string directory = ProgramDirectory();
    const std::string candidates[] = {directory + "/" SDL_MODULE_NAME,
                                      directory + "/" SDL_MODULE_FROM_BINDIR "/" SDL_MODULE_NAME};
    for (const std::string& path : candidates) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            continue;
        }
        using Entry = const WindowBackend* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(module, SDL_BACKEND_ENTRY))) {
            return entry();
        }
        dlclose(module);
    }
    const char* reason = dlerror();
    error = std::string("the SDL backend cannot be loaded") + (reason ? ": " : "") +
            (reason ? reason : "");
    return nullptr;
}

}  // namespace

bool WindowOpen(Window& window, std::string& error) {
    std::string x11Error;
    const OpenResult x11 = X11_BACKEND.open(window, x11Error);
    if (x11 != OpenResult::NoDisplay) {
        chosen = &X11_BACKEND;
        error = x11Error;
        return x11 == OpenResult::Opened;
    }
    const WindowBackend* sdl = LoadSdlBackend(error);
    if (sdl == nullptr) {
        error = x11Error + "; " + error;
        return false;
    }
    chosen = sdl;
    const OpenResult result = sdl->open(window, error);
    if (result == OpenResult::NoDisplay) {
        error = x11Error + " and " + error;
    }
    return result == OpenResult::Opened;
}

void WindowWait(Window& window, int milliseconds) {
    chosen->wait(window, milliseconds);
}

void WindowBeep(Window& window, int hertz, int milliseconds) {
    chosen->beep(window, hertz, milliseconds);
}

void WindowRequestClipboard(Window& window) {
    chosen->requestClipboard(window);
}

void WindowWriteClipboard(Window& window, const std::string& utf8) {
    chosen->writeClipboard(window, utf8);
}

void WindowClose(Window& window) {
    chosen->close(window);
}
