#include "build_month_year.h"
#include "calculator.h"
#include "screen/screen.h"

namespace {

constexpr int SCREEN_RIGHT = 319;
constexpr int SCREEN_BOTTOM = 239;
constexpr int LABEL_COLUMN = 2;

// The author's initials, a horizontal bar (196), the month and year of the
// build and a smiling face (1).
constexpr char CREDIT_LINE[] = "Kestrum by O.R. \xC4 " BUILD_MONTH_YEAR " \x01";
static_assert(sizeof(CREDIT_LINE) - 1 == 28, "the credit line is 28 characters");

struct BevelLine {
    int x1;
    int y1;
    int x2;
    int y2;
    uint32_t colour;
};

// Light top and left, dark bottom and right, two pixels deep. No two lines
// share a pixel: at the top-right and bottom-left corners light meets dark on
// the diagonal, light on it and dark beyond.
constexpr BevelLine BEVEL[] = {
    {0, 0, 319, 0, BEVEL_LIGHT},    {0, 1, 318, 1, BEVEL_LIGHT},    {0, 2, 0, 239, BEVEL_LIGHT},
    {1, 2, 1, 238, BEVEL_LIGHT},    {1, 239, 319, 239, BEVEL_DARK}, {2, 238, 319, 238, BEVEL_DARK},
    {319, 1, 319, 237, BEVEL_DARK}, {318, 2, 318, 237, BEVEL_DARK},
};

struct PanelText {
    int row;
    const char* text;
};

constexpr PanelText TEXTS[] = {
    {FIELDS[FIELD_WIDTH].textRow, FIELDS[FIELD_WIDTH].label},
    {FIELDS[FIELD_HEIGHT].textRow, FIELDS[FIELD_HEIGHT].label},
    {FIELDS[FIELD_RATIO_W].textRow, FIELDS[FIELD_RATIO_W].label},
    {FIELDS[FIELD_RATIO_H].textRow, FIELDS[FIELD_RATIO_H].label},
    {11, CREDIT_LINE},
    {12, "Press Alt + Enter to return from full"},
    {13, "screen mode."},
    {14, "Press Q to quit."},
};

void DrawFrame(int field, uint32_t colour) {
    DrawLine(BOX_LEFT - 1, FIELDS[field].boxTop - 1, boxRight + 1, FIELDS[field].boxBottom + 1,
             colour, LineKind::BoxOutline);
}

}  // namespace

void DrawPanel() {
    DrawLine(0, 0, SCREEN_RIGHT, SCREEN_BOTTOM, PANEL_GRAY, LineKind::FilledBox);
    for (const BevelLine& line : BEVEL) {
        DrawLine(line.x1, line.y1, line.x2, line.y2, line.colour, LineKind::Line);
    }

    SetColor(BLACK, PANEL_GRAY);
    for (const PanelText& line : TEXTS) {
        Locate(line.row, LABEL_COLUMN);
        PrintText(line.text);
    }
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        FillValueBox(field);
    }
    // Every later text is a value printed inside a white box.
    SetColor(BLACK, WHITE);
}

void ClearHighlights() {
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        DrawFrame(field, PANEL_GRAY);
    }
}

// A field's name is its label's words.
void DescribeFields() {
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        const std::string label = FIELDS[field].label;
        DescribeField(field - 1, label.substr(0, label.size() - 1), shownText[field]);
    }
    DescribeSelection(activeField - 1);
}

void FillValueBox(int field) {
    DrawLine(BOX_LEFT, FIELDS[field].boxTop, boxRight, FIELDS[field].boxBottom, WHITE,
             LineKind::FilledBox);
    shownText[field].clear();
}

// The frame's column is left alone: it holds the frame, drawn when the field
// was selected, in whichever colour it has now.
void ClearInsideFrame(int field) {
    FillValueBox(field);
    const int top = FIELDS[field].boxTop;
    DrawLine(boxRight + 2, top, NUMBER_REACH, top + CELL_HEIGHT - 1, PANEL_GRAY,
             LineKind::FilledBox);
}

void ClearValueRow(int field) {
    ClearInsideFrame(field);
    const int top = FIELDS[field].boxTop;
    DrawLine(boxRight + 1, top, boxRight + 1, top + CELL_HEIGHT - 1, PANEL_GRAY, LineKind::Line);
}

void DrawHighlight(int field) {
    DrawFrame(field, HIGHLIGHT_CYAN);
}
