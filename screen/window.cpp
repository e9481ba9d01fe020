// Chooses the backend the environment asks for and loads its module.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "backend.h"

namespace {

struct BackendModule {
    const char* name;  // as KESTRUM_BACKEND names it
    const char* file;
    const char* entry;
};

constexpr BackendModule X11_MODULE = {"x11", X11_MODULE_NAME, X11_BACKEND_ENTRY};
constexpr BackendModule WAYLAND_MODULE = {"wayland", WAYLAND_MODULE_NAME, WAYLAND_BACKEND_ENTRY};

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

// The module's handle, where it loads, and its verbs in `backend`.
void* LoadBackend(const BackendModule& module, const WindowBackend*& backend, std::string& error) {
    const std::string directory = ProgramDirectory();
    const std::string candidates[] = {directory + "/" + module.file,
                                      directory + "/" BACKEND_MODULE_FROM_BINDIR "/" + module.file};
    for (const std::string& path : candidates) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            continue;
        }
        using Entry = const WindowBackend* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(library, module.entry))) {
            backend = entry();
            return library;
        }
        dlclose(library);
    }
    const char* reason = dlerror();
    error = std::string("the ") + module.name + " backend cannot be loaded" + (reason ? ": " : "") +
            (reason ? reason : "");
    return nullptr;
}

// A backend that does not serve is unloaded again, its window system's
// libraries with it.
OpenResult OpenWith(const BackendModule& module, ScreenWindow& window, std::string& error,
                    const WindowBackend*& chosen) {
    const WindowBackend* backend = nullptr;
    void* library = LoadBackend(module, backend, error);
    if (library == nullptr) {
        return OpenResult::Failed;
    }
    OpenError reason;
    const OpenResult result = backend->open(window, reason);
    if (result == OpenResult::Opened) {
        chosen = backend;
    } else {
        error = reason.text;
        dlclose(library);
    }
    return result;
}

// As the toolkits do: Wayland where the session is a Wayland one, X11
// otherwise or where Wayland cannot show the window: a compositor absent,
// stopped, or without what a window needs. The reason given is the one of
// the display that answered.
OpenResult OpenAsChosen(ScreenWindow& window, std::string& error, const WindowBackend*& chosen) {
    const std::string named = EnvironmentValue("KESTRUM_BACKEND");
    for (const BackendModule* module : {&X11_MODULE, &WAYLAND_MODULE}) {
        if (named == module->name) {
            return OpenWith(*module, window, error, chosen);
        }
    }
    if (!named.empty()) {
        error = "KESTRUM_BACKEND is \"" + named + "\", where x11 or wayland was expected";
        return OpenResult::Failed;
    }
    if (EnvironmentValue("WAYLAND_DISPLAY").empty()) {
        const OpenResult x11 = OpenWith(X11_MODULE, window, error, chosen);
        if (x11 == OpenResult::NoDisplay) {
            error += " and no Wayland compositor to connect to";
        }
        return x11;
    }
    std::string waylandError;
    const OpenResult wayland = OpenWith(WAYLAND_MODULE, window, waylandError, chosen);
    if (wayland == OpenResult::Opened) {
        return wayland;
    }
    std::string x11Error;
    const OpenResult x11 = OpenWith(X11_MODULE, window, x11Error, chosen);
    if (x11 != OpenResult::NoDisplay) {
        error = x11Error;
        return x11;
    }
    error = wayland == OpenResult::NoDisplay ? x11Error + " and " + waylandError : waylandError;
    return wayland;
}

}  // namespace

const WindowBackend* OpenChosenBackend(ScreenWindow& window, std::string& error) {
    const WindowBackend* chosen = nullptr;
    return OpenAsChosen(window, error, chosen) == OpenResult::Opened ? chosen : nullptr;
}

void ShowErrorWhereNobodyReads(const std::string& /*lines*/, const std::string& /*title*/) {}
