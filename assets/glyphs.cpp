// TEMPORARY: blank glyphs until the real table lands.
#include "glyphs.h"
const uint8_t GLYPHS_8X16[256][16] = {};
