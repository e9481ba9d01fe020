// A few places of the program's first frame whose pixels the bench knows,
// read back to tell that the frame is on screen whole: the bevel's top-left
// and bottom-right corners (the first and the last pixels of the picture),
// the panel's gray and the Height box's 1. The X11 floor program paints the
// same, so that both are timed by the same reading.
#pragma once

#include <cstdint>

#include "assets/glyphs.h"

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 240;

// Picture pixels, from (x, y).
struct PictureArea {
    int x;
    int y;
    int width;
    int height;
};

constexpr PictureArea TOP_LEFT_MARK = {0, 0, 2, 2};
constexpr PictureArea BOTTOM_RIGHT_MARK = {PICTURE_WIDTH - 2, PICTURE_HEIGHT - 2, 2, 2};
constexpr PictureArea GRAY_MARK = {40, 40, 1, 1};
constexpr PictureArea DIGIT_MARK = {80, 48, 8, 16};
constexpr PictureArea FIRST_FRAME_MARKS[] = {TOP_LEFT_MARK, BOTTOM_RIGHT_MARK, GRAY_MARK,
                                             DIGIT_MARK};

// The colour of picture pixel (x, y) inside the marks; the panel's gray
// elsewhere.
inline uint32_t FirstFramePixel(int x, int y) {
    const auto inside = [&](const PictureArea& area) {
        return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
    };
    if (inside(TOP_LEFT_MARK)) {
        return 0xDADDD4;  // the bevel's light
    }
    if (inside(BOTTOM_RIGHT_MARK)) {
        return 0x595C53;  // the bevel's dark
    }
    if (inside(DIGIT_MARK)) {
        const bool ink = GLYPHS_8X16[static_cast<unsigned char>('1')][y - DIGIT_MARK.y] &
                         (0x80 >> (x - DIGIT_MARK.x));
        return ink ? 0x000000 : 0xFFFFFF;
    }
    return 0xB4B9A7;
}
