#include <cctype>
#include <utility>

#include "calculator.h"
#include "numbers.h"
#include "screen/codepage.h"
#include "screen/screen.h"

namespace {

constexpr unsigned char BACKSPACE = 8;
constexpr unsigned char COPY_KEY = 3;    // Ctrl+C
constexpr unsigned char PASTE_KEY = 22;  // Ctrl+V
constexpr unsigned char DELETE_CODE = 127;

int32_t EntryValue() {
    const int32_t value = RoundInt(ParseNumber(entryText));
    return value < 1 ? 1 : value;
}

// Drawn only when it differs from what the box shows: a number shown again
// would put the same pixels.
void ShowDependentValue(int field, int32_t value) {
    std::string text = FormatInt(value);
    if (text == shownText[field]) {
        return;
    }
    ClearValueRow(field);
    Locate(FIELDS[field].textRow, VALUE_COLUMN);
    PrintText(text);
    shownText[field] = std::move(text);
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsWhiteSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

size_t DigitsFrom(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    return end - at;
}

// Reads "1920x1080", "16:9", "1920 × 1080" and the like: two whole numbers
// joined by x, X, ×, :, /, a comma or white space, with white space allowed
// around the joiner.
bool SplitDimensions(const std::string& utf8, std::string& first, std::string& second) {
    const size_t firstLength = DigitsFrom(utf8, 0);
    if (firstLength == 0) {
        return false;
    }
    size_t at = firstLength;
    const size_t spaceStart = at;
    while (at < utf8.size() && IsWhiteSpace(utf8[at])) {
        ++at;
    }
    bool joined = at > spaceStart;
    static const char* const JOINERS[] = {"x", "X", "\xC3\x97", ":", "/", ","};
    for (const char* joiner : JOINERS) {
        if (utf8.compare(at, std::char_traits<char>::length(joiner), joiner) == 0) {
            at += std::char_traits<char>::length(joiner);
            joined = true;
            while (at < utf8.size() && IsWhiteSpace(utf8[at])) {
                ++at;
            }
            break;
        }
    }
    const size_t secondLength = DigitsFrom(utf8, at);
    if (!joined || secondLength == 0 || at + secondLength != utf8.size()) {
        return false;
    }
    first = utf8.substr(0, firstLength);
    second = utf8.substr(at, secondLength);
    return true;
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
    WriteClipboard(FormatInt(widthValue) + "x" + FormatInt(heightValue));
}

// A width or ratio box takes the first of two pasted numbers, a height or
// ratio box the second; any other text is taken whole if it could have been
// typed. Anything else leaves the entry as it was.
void PasteEntry(const std::string& clipboard) {
    const std::string pasted = Trimmed(clipboard);
    std::string first;
    std::string second;
    std::string entry;
    if (SplitDimensions(pasted, first, second)) {
        entry = (activeField == FIELD_WIDTH || activeField == FIELD_RATIO_W) ? first : second;
    } else {
        entry = Utf8ToCodePage437(pasted);
        if (entry.empty() || HasControlByte(entry)) {
            return;
        }
    }
    if (entry.size() <= MAX_ENTRY_BYTES) {
        entryText = entry;
    }
}

}  // namespace

void ClearValueRow(int field) {
    FillValueBox(field);
    const int top = FIELDS[field].boxTop;
    DrawLine(boxRight + 1, top, NUMBER_REACH, top + CELL_HEIGHT - 1, PANEL_GRAY,
             LineKind::FilledBox);
}

// An entry takes only keys with a printable character; Backspace removes its
// last byte, Ctrl+C and Ctrl+V reach the clipboard, the keys that move the
// selection move it, and every other control or extended key is ignored.
void HandleEntry() {
    HandleSelectionKey();
    if (lastKey.size() == 1) {
        const auto code = static_cast<unsigned char>(lastKey[0]);
        if (code == BACKSPACE) {
            if (!entryText.empty()) {
                entryText.pop_back();
            }
        } else if (code == COPY_KEY) {
            CopyDimensions();
        } else if (code == PASTE_KEY) {
            RequestClipboard();
        } else if (code >= ' ' && code != DELETE_CODE) {
            entryText += lastKey;
        }
    }
    // The clipboard's owner answers in its own time; its text applies on
    // the pass it arrives.
    std::string pasted;
    if (TakePastedText(pasted)) {
        PasteEntry(pasted);
    }
    if (entryText.size() > MAX_ENTRY_BYTES) {
        entryText.clear();
    }
    // Blanks after the entry wipe whatever a longer entry showed there. The
    // box of the active field was emptied when it was selected, so its
    // echo and a number of the same text look alike.
    if (entryText != shownText[activeField]) {
        Locate(FIELDS[activeField].textRow, VALUE_COLUMN);
        PrintText(entryText + std::string(MAX_ENTRY_BYTES - entryText.size(), ' '));
        shownText[activeField] = entryText;
    }
    ApplyEntry();
}

void ApplyEntry() {
    switch (activeField) {
        case FIELD_WIDTH:
            widthValue = EntryValue();
            heightValue = ScaleRound(ratioH, ratioW, widthValue);
            ShowDependentValue(FIELD_HEIGHT, heightValue);
            break;
        case FIELD_HEIGHT:
            heightValue = EntryValue();
            widthValue = ScaleRound(ratioW, ratioH, heightValue);
            ShowDependentValue(FIELD_WIDTH, widthValue);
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

// The width follows from the rounded height, so a ratio change can move it.
void RecalcFromRatio() {
    heightValue = ScaleRound(ratioH, ratioW, widthValue);
    ShowDependentValue(FIELD_HEIGHT, heightValue);
    widthValue = ScaleRound(ratioW, ratioH, heightValue);
    ShowDependentValue(FIELD_WIDTH, widthValue);
}
