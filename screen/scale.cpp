// Apart from the runtime, since the backends read scales too and must not
// bring a copy of the runtime into their modules.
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
