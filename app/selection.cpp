#include "calculator.h"
#include "screen/screen.h"

namespace {

constexpr int32_t LEFT_BUTTON_ALONE = 1;

}  // namespace

// The button is read as a level: while it is held over a box, every pass
// selects that field afresh.
void HandleMouse() {
    const MouseReport mouse = PollMouse();
    if (mouse.buttons != LEFT_BUTTON_ALONE) {
        return;
    }
    ClearHighlights();
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        if (mouse.x >= BOX_LEFT && mouse.x <= boxRight && mouse.y >= FIELDS[field].boxTop &&
            mouse.y <= FIELDS[field].boxBottom) {
            FillValueBox(field);
            DrawHighlight(field);
            activeField = field;
            entryText.clear();
        }
    }
}
