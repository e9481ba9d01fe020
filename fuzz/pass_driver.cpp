/*
 * Turns bytes into actions on the calculator: one byte modulo 8 picks the action and the bytes
 * after it are its operands. Most actions only set up keys, mouse or clipboard; the last two kinds
 * also run passes, and each pass ends in BrokenInvariant. RestartCalculator must run before
 * DrivePasses, as it takes the start picture and the fixed spans that the picture check compares.
 * Calculator state carries over from one DrivePasses call to the next.
 */
#include "pass_driver.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "app/calculator.h"
#include "tests/support/memory_window.h"

namespace {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
constexpr int MAX_PASSES_TO_DRAIN = 32;

// Bytes a number entry is made of, so that plain inputs reach the arithmetic.
constexpr char NUMBER_BYTES[] = "0123456789.-+eE&HhBbOo x:/,";
constexpr unsigned char CONTROL_KEYS[] = {8, 3, 22, 13, 27, 9, 127, 0, 7, 10};

// Runs of pixels, row by row, that lie outside every box, frame and strip.
struct Span {
    size_t first;
    size_t length;
};

// The picture is taken anew at each restart, but the spans are found only once, so the panel
// layout must be the same after every restart.
std::vector<uint32_t> startPicture;
std::vector<Span> fixedSpans;

// Marks every pixel that may change, then collects the rest as spans. The rectangles include their
// right and bottom edges and are not clipped, so they must lie within the screen.
void FindFixedSpans() {
    std::vector<char> mayChange(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    const auto allow = [&](int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                mayChange[y * SCREEN_WIDTH + x] = 1;
            }
        }
    };
    // Fields count from 1. The extra pixel on each side takes in the frame around the box.
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        allow(BOX_LEFT - 1, FIELDS[field].boxTop - 1, boxRight + 1, FIELDS[field].boxBottom + 1);
    }
    // The dependent numbers may run past their boxes, one text row high.
    for (const int field : {FIELD_WIDTH, FIELD_HEIGHT}) {
        allow(boxRight + 1, FIELDS[field].boxTop, NUMBER_REACH,
              FIELDS[field].boxTop + CELL_HEIGHT - 1);
    }
    // Flags 0, 0, 1, 0 give the spans {0, 2} and {3, 1}. The map is flat, so a span may run on
    // from one row into the next.
    for (size_t at = 0; at < mayChange.size();) {
        size_t end = at;
        while (end < mayChange.size() && !mayChange[end]) {
            ++end;
        }
        if (end > at) {
            fixedSpans.push_back({at, end - at});
        }
        at = end + 1;
    }
}

// Compares whole spans first and looks for the single pixel only in one that differs. Index 643 is
// reported as (3,2), since 643 = 2 * 320 + 3.
std::string FirstChangedFixedPixel() {
    const std::vector<uint32_t>& pixels = MemoryWindow().window->framebuffer.pixels;
    for (const Span& span : fixedSpans) {
        const auto begin = static_cast<std::ptrdiff_t>(span.first);
        const auto end = begin + static_cast<std::ptrdiff_t>(span.length);
        if (std::equal(pixels.begin() + begin, pixels.begin() + end,
                       startPicture.begin() + begin)) {
            continue;
        }
        for (size_t at = span.first; at < span.first + span.length; ++at) {
            if (pixels[at] != startPicture[at]) {
                char where[96];
                std::snprintf(where, sizeof where, "pixel (%zu,%zu) changed from %06X to %06X",
                              at % SCREEN_WIDTH, at / SCREEN_WIDTH, startPicture[at], pixels[at]);
                return where;
            }
        }
    }
    return "";
}

// Returns the first rule broken, or an empty string when all hold; the costly picture comparison
// comes last.
std::string BrokenInvariant(bool checkPicture) {
    if (ratioW < 1 || ratioH < 1) {
        return "a ratio fell below 1";
    }
    if (activeField < 1 || activeField > FIELD_COUNT) {
        return "activeField left 1..4";
    }
    if (entryText.size() > MAX_ENTRY_BYTES) {
        return "entryText holds more than 5 bytes";
    }
    if (MemoryWindow().beeps != 0) {
        return "a pass printed a bell";
    }
    if (checkPicture) {
        return FirstChangedFixedPixel();
    }
    return "";
}

// Reads the input byte by byte; past its end every byte reads as 0.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    unsigned Byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned Word() { return Byte() << 8 | Byte(); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool IsQuitKey(const std::string& key) {
    return key == "q" || key == "Q" || key == CLOSE_KEY;
}

// A quit key is dropped, but its operand byte is already read, so the actions after it stay the
// same.
void TypeUnlessQuit(const std::string& key) {
    if (!IsQuitKey(key)) {
        TypeKey(key);
    }
}

}  // namespace

void RestartCalculator() {
    UseMemoryWindow();
    StartUp();
    ResetMemoryWindow();
    startPicture = MemoryWindow().window->framebuffer.pixels;
    if (fixedSpans.empty()) {
        FindFixedSpans();
    }
}

// Stops at the first broken invariant; `passes` counts this call only and includes the failing
// pass.
DriveResult DrivePasses(const uint8_t* data, size_t size, bool checkPicture) {
    DriveResult result;
    const auto pass = [&] {
        RunPass();
        ++result.passes;
        result.broken = BrokenInvariant(checkPicture);
        return result.broken.empty();
    };
    ByteReader input(data, size);
    while (!input.AtEnd()) {
        switch (input.Byte() % 8) {
            case 0:
                // The size less 1 keeps the string's closing NUL out of the choice.
                TypeKey(std::string(1, NUMBER_BYTES[input.Byte() % (sizeof NUMBER_BYTES - 1)]));
                break;
            case 1:
                TypeUnlessQuit(std::string(1, static_cast<char>(input.Byte())));
                break;
            case 2:
                // The braces build a two-byte key, even when the second byte is 0.
                TypeUnlessQuit({'\xFF', static_cast<char>(input.Byte())});
                break;
            case 3:
                TypeKey(std::string(
                    1, static_cast<char>(CONTROL_KEYS[input.Byte() % sizeof CONTROL_KEYS])));
                break;
            case 4: {
                // One pixel beyond each edge stands for a pointer outside.
                const int x = static_cast<int>(input.Word() % (SCREEN_WIDTH + 2)) - 1;
                // A remainder of 0 gives -1, just above the screen, and 241 gives 240, just below
                // it.
                const int y = static_cast<int>(input.Word() % (SCREEN_HEIGHT + 2)) - 1;
                SetMouse(x, y, static_cast<int>(input.Byte() % 9) - 1);
                break;
            }
            case 5: {
                std::string text;
                // Takes 0 to 15 bytes, so the text can be empty or longer than an entry may be.
                for (unsigned length = input.Byte() % 16; length > 0; --length) {
                    text += static_cast<char>(input.Byte());
                }
                MemoryWindow().clipboard = text;
                break;
            }
            case 6:
                for (unsigned passes = 1 + input.Byte() % 4; passes > 0; --passes) {
                    if (!pass()) {
                        return result;
                    }
                }
                break;
            default: {
                const int field = 1 + static_cast<int>(input.Byte() % FIELD_COUNT);
                SetMouse(BOX_LEFT + 10, FIELDS[field].boxTop + 8, 1);
                // A pass between press and release lets the calculator see the button down; the
                // release waits for a later pass.
                if (!pass()) {
                    return result;
                }
                SetMouse(BOX_LEFT + 10, FIELDS[field].boxTop + 8, 0);
                break;
            }
        }
    }
    // The queue is checked before the pass, so draining ends with a pass that began with no key
    // waiting, or after 32. Even empty input therefore runs one pass, which keeps a caller that
    // counts passes moving forward.
    for (int drain = 0; drain < MAX_PASSES_TO_DRAIN; ++drain) {
        const bool queued = MemoryWindow().window->keys.count > 0;
        if (!pass() || !queued) {
            break;
        }
    }
    return result;
}
