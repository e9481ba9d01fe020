/*
 * Feeds keys and mouse states to the calculator, runs its passes by hand and turns the resulting
 * pixels back into text. Nothing advances between calls, so a test sees exactly the passes it
 * asked for.
 */
#include "calculator_fixture.h"

#include "assets/glyphs.h"

void CalculatorTest::SetUp() {
    UseMemoryWindow();
    StartUp();
    ResetMemoryWindow();
}

void CalculatorTest::Pass() {
    RunPass();
}

void CalculatorTest::Key(const std::string& key) {
    TypeKey(key);
    // One pass polls the key and the next applies it.
    Pass();
    Pass();
}

void CalculatorTest::Type(const std::string& keys) {
    for (const char byte : keys) {
        TypeKey(std::string(1, byte));
    }
    // One pass more than there are keys, since each is applied on the pass after it is polled:
    // "1920" takes five.
    for (size_t i = 0; i <= keys.size(); ++i) {
        Pass();
    }
}

void CalculatorTest::Click(int x, int y, int buttons) {
    SetMouse(x, y, buttons);
    Pass();
    // No pass follows, so the program sees the release only on the next one.
    SetMouse(x, y, 0);
}

void CalculatorTest::Select(int field) {
    Click(100, FIELDS[field].boxTop + 8);
}

namespace {

bool CellMatches(int left, int top, int code, uint32_t paper) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool ink = GLYPHS_8X16[code][y] & (0x80 >> x);
            if (ScreenPixel(left + x, top + y) != (ink ? BLACK : paper)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::string CalculatorTest::Cells(int row, int column, int count, uint32_t paper) {
    std::string text;
    for (int c = column; c < column + count; ++c) {
        // Rows and columns count from 1: row 4, column 11 starts at pixel (80, 48).
        const int left = (c - 1) * 8;
        const int top = (row - 1) * 16;
        // Several codes share the blank glyph; it reads as a space.
        char shown = CellMatches(left, top, ' ', paper) ? ' ' : '?';
        // The lowest matching code wins. Without the space tried first, an empty cell would read
        // as code 0.
        for (int code = 0; code < 256 && shown == '?'; ++code) {
            if (CellMatches(left, top, code, paper)) {
                shown = static_cast<char>(code);
            }
        }
        text += shown;
    }
    return text;
}

std::string CalculatorTest::BoxText(int field) {
    std::string text = Cells(FIELDS[field].textRow, VALUE_COLUMN, 7);
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}
