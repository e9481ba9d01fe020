// TEMPORARY: blank icon until the real one lands.
#include "icon.h"
const uint32_t ICON_PALETTE[256] = {};
const uint8_t ICON_INDICES[ICON_SIZE * ICON_SIZE] = {};
