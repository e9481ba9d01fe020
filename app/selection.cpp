#include "calculator.h"
#include "screen/screen.h"

namespace {

constexpr int32_t LEFT_BUTTON_ALONE = 1;

const std::string TAB_KEY = "\t";
const std::string SHIFT_TAB_KEY("\xFF\x0F", 2);
const std::string UP_KEY("\xFF\x48", 2);
const std::string DOWN_KEY("\xFF\x50", 2);
const std::string ENTER_KEY = "\r";  // Return and the keypad's Enter alike
const std::string ESCAPE_KEY = "\x1B";

int NextField() {
    return activeField % FIELD_COUNT + 1;
}

int PreviousField() {
    return (activeField + FIELD_COUNT - 2) % FIELD_COUNT + 1;
}

}  // namespace

// The button is read as a level: while it is held over a box, every pass
// selects that field afresh. A press beside the boxes only removes the frame.
void HandleMouse() {
    const MouseReport mouse = PollMouse();
    if (mouse.buttons != LEFT_BUTTON_ALONE) {
        return;
    }
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        if (mouse.x >= BOX_LEFT && mouse.x <= boxRight && mouse.y >= FIELDS[field].boxTop &&
            mouse.y <= FIELDS[field].boxBottom) {
            SelectField(field);
            return;
        }
    }
    ClearHighlights();
}

// The whole row is cleared, not just the box: a dependent number longer than
// the box may still show beside it, and the entry's echo would not reach it.
void SelectField(int field) {
    ClearHighlights();
    ClearValueRow(field);
    DrawHighlight(field);
    activeField = field;
    entryText.clear();
    boxTextSelected = false;
}

void MoveSelection(int field) {
    ClearHighlights();
    DrawHighlight(field);
    activeField = field;
    entryText.clear();
    boxTextSelected = true;
}

// The fields follow one another as on the panel, from Ratio H round to Width.
// Escape empties the box at once, so that the emptied entry counts as 1 on
// the same pass, as after a click.
void HandleSelectionKey() {
    if (lastKey == TAB_KEY || lastKey == DOWN_KEY || lastKey == ENTER_KEY) {
        MoveSelection(NextField());
    } else if (lastKey == SHIFT_TAB_KEY || lastKey == UP_KEY) {
        MoveSelection(PreviousField());
    } else if (lastKey == ESCAPE_KEY) {
        SelectField(activeField);
        ApplyEntry();
    }
}
