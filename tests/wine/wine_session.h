// The X session's options for a program of the Windows build under Wine,
// with the window manager Wine's managed windows need.
#pragma once

#include "x_session.h"

// Wine starts a program in a few seconds when its server is warm, and takes
// longer when the machine is busy.
constexpr std::chrono::milliseconds WINE_PATIENCE{60000};

inline SessionOptions UnderWine(const std::vector<std::string>& arguments = {}) {
    SessionOptions options;
    options.program = "wine";
    options.arguments = {WINDOWS_PROGRAM};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
                           "WINEDLLOVERRIDES=mscoree,mshtml="};
    options.manager = WindowManager::OPENBOX;
    options.windowPatience = WINE_PATIENCE;
    return options;
}
