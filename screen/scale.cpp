// Apart from the runtime, since the backends read scales too and must not
// bring a copy of the runtime into their modules.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "screen.h"

int ParseScale(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int scale = std::atoi(text.c_str());
    return scale >= MIN_SCALE && scale <= MAX_SCALE ? scale : 0;
}

int ScaleForDpi(double dpi) {
    constexpr double DESKTOP_DPI = 96;
    if (!(dpi >= DESKTOP_DPI)) {
        return MIN_SCALE;
    }
    return static_cast<int>(std::min(std::floor(dpi / DESKTOP_DPI), double{MAX_SCALE}));
}
