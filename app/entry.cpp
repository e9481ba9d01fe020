#include <cstdint>
#include <utility>

#include "calculator.h"
#include "numbers.h"
#include "proportion_text.h"
#include "screen/codepage.h"
#include "screen/screen.h"

namespace {

constexpr unsigned char BACKSPACE = 8;
constexpr unsigned char COPY_KEY = 3;    // Ctrl+C
constexpr unsigned char PASTE_KEY = 22;  // Ctrl+V
constexpr unsigned char DELETE_CODE = 127;
// Every code page 437 character takes at most three bytes of UTF-8.
constexpr size_t MAX_ENTRY_UTF8_BYTES = 3 * MAX_ENTRY_BYTES;

int32_t EntryValue() {
    const int32_t value = RoundInt(ParseNumber(entryText));
    return value < 1 ? 1 : value;
}

// Drawn only when it differs from what the box shows: a number shown again
// would put the same pixels. One longer than an entry runs over the frame's
// right edge, which a frame drawn since may have covered, so it is drawn on
// every pass. A result no 32-bit integer holds shows as the smallest one,
// which a reader would read out as a number: readers are told so once, as
// it comes.
void ShowNumber(int field, int32_t value) {
    std::string text = FormatInt(value);
    const bool shown = text == shownText[field];
    if (shown && text.size() <= MAX_ENTRY_BYTES) {
        return;
    }
    if (!shown && value == OUT_OF_RANGE_RESULT) {
        Announce(std::string(FIELDS[field].name) + " out of range");
    }
    ClearValueRow(field);
    Locate(FIELDS[field].textRow, VALUE_COLUMN);
    PrintText(text);
    shownText[field] = std::move(text);
}

void HeightFromWidth() {
    ComputeHeight();
    ShowNumber(FIELD_HEIGHT, heightValue);
}

void WidthFromHeight() {
    ComputeWidth();
    ShowNumber(FIELD_WIDTH, widthValue);
}

// What the box showed gives way to `text`: a box whose text stood selected
// is cleared first, since what it showed may be longer than any entry.
void StartEntry(std::string text) {
    if (boxTextSelected) {
        ClearInsideFrame(activeField);
        boxTextSelected = false;
    }
    entryText = std::move(text);
}

bool IsRatioField(int field) {
    return field == FIELD_RATIO_W || field == FIELD_RATIO_H;
}

// Each number must be one an entry can hold, and no ratio may be 0.
bool FitsInABox(uint64_t number) {
    return number >= 1 && std::to_string(number).size() <= MAX_ENTRY_BYTES;
}

bool FitsTheBoxes(const PastedProportion& proportion) {
    return FitsInABox(proportion.ratioWidth) && FitsInABox(proportion.ratioHeight) &&
           (!proportion.isSize || (FitsInABox(proportion.width) && FitsInABox(proportion.height)));
}

// A value a paste gives a box: the box typed into takes it as its entry,
// any other shows it as if it had been typed there.
void PutPastedValue(int field, int32_t value) {
    if (field == activeField) {
        StartEntry(FormatInt(value));
    } else {
        ShowNumber(field, value);
    }
}

// A size sets both sizes; a ratio leaves them to follow from the box typed
// into, or as a typed ratio makes them follow.
void ApplyProportion(const PastedProportion& proportion) {
    ratioW = static_cast<int32_t>(proportion.ratioWidth);
    ratioH = static_cast<int32_t>(proportion.ratioHeight);
    PutPastedValue(FIELD_RATIO_W, ratioW);
    PutPastedValue(FIELD_RATIO_H, ratioH);
    if (proportion.isSize) {
        widthValue = static_cast<int32_t>(proportion.width);
        heightValue = static_cast<int32_t>(proportion.height);
        PutPastedValue(FIELD_WIDTH, widthValue);
        PutPastedValue(FIELD_HEIGHT, heightValue);
    } else if (activeField == FIELD_WIDTH) {
        HeightFromWidth();
    } else if (activeField == FIELD_HEIGHT) {
        WidthFromHeight();
    }
}

bool HasControlByte(const std::string& text) {
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < ' ' || code == DELETE_CODE) {
            return true;
        }
    }
    return false;
}

void CopyDimensions() {
    WriteClipboard(DimensionsText());
}

// A pair or a decimal ratio carries a proportion; any other text is taken
// whole if it could have been typed. Anything else, and a proportion with a
// number no box holds, changes nothing: a character code page 437 lacks or a
// malformed sequence must not vanish and leave a different number behind. A
// text too long to be an entry is refused before it is converted; one beyond
// the clipboard limit before it is even trimmed, whatever the backend let
// through. False where it changed nothing.
bool PasteEntry(const std::string& clipboard) {
    if (clipboard.size() > CLIPBOARD_TEXT_LIMIT) {
        return false;
    }
    const std::string pasted = Trimmed(clipboard);
    PastedProportion proportion;
    if (ReadProportion(pasted, IsRatioField(activeField), proportion)) {
        if (!FitsTheBoxes(proportion)) {
            return false;
        }
        ApplyProportion(proportion);
        return true;
    }
    std::string entry;
    if (pasted.size() > MAX_ENTRY_UTF8_BYTES || !Utf8ToCodePage437Whole(pasted, entry) ||
        entry.empty() || HasControlByte(entry) || entry.size() > MAX_ENTRY_BYTES) {
        return false;
    }
    StartEntry(entry);
    return true;
}

// Backspace as the first key shortens what the box shows, as it would an
// entry of that text; one longer than an entry then empties the box.
void TypeBackspace() {
    if (!boxTextSelected) {
        if (!entryText.empty()) {
            entryText.pop_back();
        }
        return;
    }
    std::string shown = shownText[activeField];
    if (shown.empty()) {
        return;
    }
    shown.pop_back();
    StartEntry(std::move(shown));
}

}  // namespace

// An entry takes only keys with a printable character; Backspace removes its
// last byte, Ctrl+C and Ctrl+V reach the clipboard, the keys that move the
// selection move it once the pass has applied what the box they leave holds,
// and every other control or extended key is ignored.
void HandleEntry() {
    if (lastKey.size() == 1) {
        const auto code = static_cast<unsigned char>(lastKey[0]);
        if (code == BACKSPACE) {
            TypeBackspace();
        } else if (code == COPY_KEY) {
            CopyDimensions();
        } else if (code == PASTE_KEY) {
            RequestClipboard();
        } else if (code >= ' ' && code != DELETE_CODE) {
            StartEntry(boxTextSelected ? lastKey : entryText + lastKey);
        }
    }
    // The clipboard's owner answers in its own time; its text applies on
    // the pass it arrives.
    std::string pasted;
    if (TakePastedText(pasted) && !PasteEntry(pasted)) {
        Announce("Paste refused");
    }
    if (!boxTextSelected) {
        if (entryText.size() > MAX_ENTRY_BYTES) {
            entryText.clear();
        }
        // Blanks after the entry wipe whatever a longer entry showed there.
        // The box of the active field was emptied when it was selected or
        // typed into, so its echo and a number of the same text look alike.
        if (entryText != shownText[activeField]) {
            Locate(FIELDS[activeField].textRow, VALUE_COLUMN);
            PrintText(entryText + std::string(MAX_ENTRY_BYTES - entryText.size(), ' '));
            shownText[activeField] = entryText;
        }
        ApplyEntry();
    }
    HandleSelectionKey();
}

void ApplyEntry() {
    switch (activeField) {
        case FIELD_WIDTH:
            widthValue = EntryValue();
            HeightFromWidth();
            break;
        case FIELD_HEIGHT:
            heightValue = EntryValue();
            WidthFromHeight();
            break;
        case FIELD_RATIO_W:
            ratioW = EntryValue();
            RecalcFromRatio();
            break;
        case FIELD_RATIO_H:
            ratioH = EntryValue();
            RecalcFromRatio();
            break;
        default:
            break;
    }
}

void ComputeHeight() {
    heightValue = ScaleRound(ratioH, ratioW, widthValue);
}

void ComputeWidth() {
    widthValue = ScaleRound(ratioW, ratioH, heightValue);
}

std::string DimensionsText() {
    return FormatInt(widthValue) + "x" + FormatInt(heightValue);
}

// The width follows from the rounded height, so a ratio change can move it.
void RecalcFromRatio() {
    HeightFromWidth();
    WidthFromHeight();
}
