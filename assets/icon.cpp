#include "icon.h"

#include "repeat.h"

namespace {

// The picture as XPM, one character a pixel; read while compiling, so the
// build needs no image tools.
#include "icon.xpm"

// The header line: width, height, number of colours, characters a pixel.
constexpr int HeaderNumber(int position) {
    const char* text = ICON_XPM[0];
    for (; position > 0; --position) {
        while (*text != ' ') {
            ++text;
        }
        ++text;
    }
    int number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + (*text - '0');
    }
    return number;
}

constexpr int COLOUR_COUNT = HeaderNumber(2);
static_assert(HeaderNumber(0) == ICON_SIZE && HeaderNumber(1) == ICON_SIZE,
              "the icon must be ICON_SIZE pixels square");
static_assert(COLOUR_COUNT >= 1 && COLOUR_COUNT <= 256 && HeaderNumber(3) == 1,
              "the icon takes up to 256 colours, one character each");

constexpr int HexDigit(char digit) {
    return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
}

// A colour line reads "<key> c #RRGGBB" or "<key> c None".
constexpr uint32_t PaletteEntry(int index) {
    if (index >= COLOUR_COUNT) {
        return 0;
    }
    const char* rgb = ICON_XPM[1 + index] + 5;
    if (rgb[-1] != '#') {
        return 0;
    }
    uint32_t colour = 0xFF;
    for (int digit = 0; digit < 6; ++digit) {
        colour = colour << 4 | static_cast<uint32_t>(HexDigit(rgb[digit]));
    }
    return colour;
}

constexpr int KeyIndex(char key) {
    for (int index = 0; index < COLOUR_COUNT; ++index) {
        if (ICON_XPM[1 + index][0] == key) {
            return index;
        }
    }
    return -1;
}

constexpr uint8_t PixelIndex(int pixel) {
    return static_cast<uint8_t>(
        KeyIndex(ICON_XPM[1 + COLOUR_COUNT + pixel / ICON_SIZE][pixel % ICON_SIZE]));
}

constexpr bool AllPixelsKnown() {
    for (int row = 0; row < ICON_SIZE; ++row) {
        const char* text = ICON_XPM[1 + COLOUR_COUNT + row];
        for (int column = 0; column < ICON_SIZE; ++column) {
            if (text[column] == '\0' || KeyIndex(text[column]) < 0) {
                return false;
            }
        }
        if (text[ICON_SIZE] != '\0') {
            return false;
        }
    }
    return true;
}

static_assert(sizeof ICON_XPM / sizeof ICON_XPM[0] == 1 + COLOUR_COUNT + ICON_SIZE,
              "the icon needs its header, colours and ICON_SIZE rows");
static_assert(AllPixelsKnown(), "every icon row has ICON_SIZE pixels of listed colours");

static_assert(ICON_SIZE * ICON_SIZE == 1024, "the pixel list below spells out 1024 entries");

}  // namespace

constexpr uint32_t ICON_PALETTE[256] = {KESTRUM_REPEAT_256(PaletteEntry, 0)};
constexpr uint8_t ICON_INDICES[ICON_SIZE * ICON_SIZE] = {KESTRUM_REPEAT_1024(PixelIndex, 0)};

namespace {

// Drawn by the same script from the same description, in the XPM's palette.
#include "icon_window_sizes.inc"

}  // namespace

constexpr IconImage WINDOW_ICONS[WINDOW_ICON_COUNT] = {
    {16, ICON_16_INDICES},
    {ICON_SIZE, ICON_INDICES},
    {48, ICON_48_INDICES},
    {64, ICON_64_INDICES},
};
