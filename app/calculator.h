// The proportion calculator: its process-wide state, the field table and the
// procedures the main loop calls on every pass.
#pragma once

#include <cstdint>
#include <string>

#include "screen/screen.h"

constexpr uint32_t PANEL_GRAY = 0xB4B9A7;
constexpr uint32_t BEVEL_LIGHT = 0xDADDD4;
constexpr uint32_t BEVEL_DARK = 0x595C53;
constexpr uint32_t HIGHLIGHT_CYAN = 0x00FFFF;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;

constexpr int FIELD_WIDTH = 1;
constexpr int FIELD_HEIGHT = 2;
constexpr int FIELD_RATIO_W = 3;
constexpr int FIELD_RATIO_H = 4;
constexpr int FIELD_COUNT = 4;
constexpr int BOX_LEFT = 80;                             // the left edge of every value box
constexpr int32_t boxRight = 136;                        // and its right edge
constexpr int VALUE_COLUMN = BOX_LEFT / CELL_WIDTH + 1;  // values start at the box's left edge
constexpr int MAX_ENTRY_BYTES = 5;
// -2147483648, printed from the box's left edge, reaches x 167: nothing of a
// number ever lies further right.
constexpr int LONGEST_NUMBER = 11;
constexpr int NUMBER_REACH = BOX_LEFT + LONGEST_NUMBER * CELL_WIDTH - 1;

struct FieldLayout {
    const char* label;
    int textRow;
    int boxTop;  // the box spans boxTop..boxBottom, BOX_LEFT..boxRight, inclusive
    int boxBottom;
};

// Indexed by field number; entry 0 is unused so that field n is FIELDS[n].
constexpr FieldLayout FIELDS[FIELD_COUNT + 1] = {
    {"", 0, 0, 0},           {"Width:", 2, 16, 32},     {"Height:", 4, 48, 64},
    {"Ratio W:", 6, 80, 96}, {"Ratio H:", 8, 112, 128},
};

extern int32_t activeField;  // 1 to 4: the field that receives typed keys
extern int32_t widthValue;
extern int32_t heightValue;
extern int32_t ratioW;         // never below 1
extern int32_t ratioH;         // never below 1
extern std::string entryText;  // at most MAX_ENTRY_BYTES between passes
extern std::string lastKey;    // the key string of the latest poll
// Set when a key moved the selection: the box still shows what it showed, as
// a form field's text stands selected on focus, and no value follows from it
// until the first key typed there starts a new entry.
extern bool boxTextSelected;
// What each value box shows, entry or number, so that a pass whose drawing
// would put the same pixels again draws nothing; indexed like FIELDS.
extern std::string shownText[FIELD_COUNT + 1];

// Everything after the runtime's initialisation, up to the first pass.
void StartUp();
void RunPass();

void DrawPanel();
void ClearHighlights();
// Leaves the box empty white, and so showing no text.
void FillValueBox(int field);
// The box and the strip right of it that a number can reach, so that a
// shorter number leaves no digits of a longer one behind.
void ClearValueRow(int field);
// As ClearValueRow, but leaving the frame's column as it is.
void ClearInsideFrame(int field);
void DrawHighlight(int field);

// Tells the runtime each field's name and what its box shows, and the field
// selected, for screen readers.
void DescribeFields();

void HandleMouse();
// Frames the field and empties its box and entry, for a click and Escape.
void SelectField(int field);
// Frames the field and makes it the one typed keys go to; every box keeps
// what it shows and every value stands.
void MoveSelection(int field);
// Tab, Shift+Tab, the arrows up and down and Enter move the selection;
// Escape empties the selected box.
void HandleSelectionKey();
void HandleEntry();
void ApplyEntry();
void RecalcFromRatio();
// The height from the width and the ratio, and the width from the height:
// the arithmetic of every recalculation, with nothing drawn.
void ComputeHeight();
void ComputeWidth();
// The width and the height as Ctrl+C copies them: 1920x1080.
std::string DimensionsText();
