#include "title_bar.h"

#include <cstdint>

#include "assets/glyphs.h"
#include "codepage.h"

namespace {

struct TitleBarColours {
    uint32_t background;
    uint32_t text;
    uint32_t line;  // the edge between the bar and the picture
};

constexpr TitleBarColours ACTIVE = {0x303038, 0xF0F0F0, 0x18181C};
constexpr TitleBarColours INACTIVE = {0xC8C8C8, 0x707070, 0xA0A0A0};

constexpr int TEXT_TOP = (TITLE_BAR_HEIGHT - CELL_HEIGHT) / 2;
// The cross's arms, inset from the button's edges.
constexpr int CROSS_INSET = 6;

constexpr char32_t RIGHT_SINGLE_QUOTATION_MARK = U'\u2019';

// Code page 437 has no typographic apostrophe, and a title reads wrong with
// the straight one: a comma-like mark raised to where an apostrophe sits.
constexpr uint8_t RIGHT_QUOTE_GLYPH[CELL_HEIGHT] = {0x00, 0x00, 0x18, 0x18, 0x18, 0x08, 0x10, 0x00,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

const uint8_t* GlyphFor(char32_t c) {
    if (c == RIGHT_SINGLE_QUOTATION_MARK) {
        return RIGHT_QUOTE_GLYPH;
    }
    const int byte = CodePage437Byte(c);
    return byte >= 0 ? GLYPHS_8X16[byte] : nullptr;
}

int GlyphCount(const std::string& title) {
    int count = 0;
    for (size_t i = 0; i < title.size();) {
        count += GlyphFor(NextCodePoint(title, i)) != nullptr ? 1 : 0;
    }
    return count;
}

}  // namespace

void DrawTitleBar(Raster& bar, int width, const std::string& title, bool active) {
    const TitleBarColours& colours = active ? ACTIVE : INACTIVE;
    ResizeRaster(bar, width, TITLE_BAR_HEIGHT, colours.background);
    DrawLineOn(bar, 0, TITLE_BAR_HEIGHT - 1, width - 1, TITLE_BAR_HEIGHT - 1, colours.line,
               LineKind::Line);
    // Centred in what the close button leaves, and cut short at it.
    const int room = width - TITLE_BAR_CLOSE_WIDTH;
    int left = (room - GlyphCount(title) * CELL_WIDTH) / 2;
    if (left < CROSS_INSET) {
        left = CROSS_INSET;
    }
    for (size_t i = 0; i < title.size() && left + CELL_WIDTH <= room;) {
        const uint8_t* glyph = GlyphFor(NextCodePoint(title, i));
        if (glyph != nullptr) {
            DrawCell(bar, left, TEXT_TOP, glyph, colours.text, colours.background);
            left += CELL_WIDTH;
        }
    }
    const int buttonLeft = width - TITLE_BAR_CLOSE_WIDTH;
    const int first = CROSS_INSET;
    const int last = TITLE_BAR_CLOSE_WIDTH - 1 - CROSS_INSET;
    for (int thickness = 0; thickness < 2; ++thickness) {
        DrawLineOn(bar, buttonLeft + first + thickness, first, buttonLeft + last + thickness, last,
                   colours.text, LineKind::Line);
        DrawLineOn(bar, buttonLeft + first + thickness, last, buttonLeft + last + thickness, first,
                   colours.text, LineKind::Line);
    }
}

TitleBarPart TitleBarPartAt(int width, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= TITLE_BAR_HEIGHT) {
        return TitleBarPart::Outside;
    }
    return x >= width - TITLE_BAR_CLOSE_WIDTH ? TitleBarPart::Close : TitleBarPart::Title;
}
