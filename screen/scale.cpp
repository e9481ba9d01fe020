// Apart from the runtime, since the backends read scales too and must not
// bring a copy of the runtime into their modules.
#include "scale.h"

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

int NearestWholeScale(double scale) {
    if (!(scale < MAX_SCALE)) {
        return std::isnan(scale) ? MIN_SCALE : MAX_SCALE;
    }
    if (!(scale > MIN_SCALE)) {
        return MIN_SCALE;
    }
    return static_cast<int>(std::floor(scale + 0.5));
}

int ParseDesktopScale(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return 0;
    }
    char* end = nullptr;
    const double scale = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || scale < MIN_SCALE - 0.5 || scale >= MAX_SCALE + 0.5) {
        return 0;
    }
    return NearestWholeScale(scale);
}
