// The screen and input runtime the calculator runs on: one window with a
// 32-bit framebuffer, a text grid of 8 by 16 cells, line and box drawing, a
// queue of typed keys, mouse polling, sleeping and program end.
//
// Byte strings are std::string holding raw bytes: text is code page 437, the
// window title Windows-1252. Colours are 0xRRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The pixels of one text cell.
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;

// The key string of the window's close request: the extended key code of
// Alt+F4, 107, which is the letter "k".
constexpr char CLOSE_KEY[] =
    "\xFF"
    "k";

enum class LineKind { Line, BoxOutline, FilledBox };

struct MouseReport {
    int32_t x;
    int32_t y;
    int32_t wheel;
    int32_t buttons;  // 1 left, 2 right, 4 middle
};

// Also sets the floating-point unit: 64-bit significand, round to nearest
// with ties to even, every exception masked.
void InitRuntime(int argc, char** argv);
void SetWindowTitle(const std::string& title);
// Screen pixels a picture pixel spans each way, MIN_SCALE to MAX_SCALE; 0
// leaves the factor to the desktop. Used when the window is created.
constexpr int MIN_SCALE = 1;
constexpr int MAX_SCALE = 8;
void SetWindowScale(int factor);
// Digits alone, as a whole number from MIN_SCALE to MAX_SCALE; 0 otherwise.
int ParseScale(const std::string& text);
void OpenScreen(int width, int height, int colourDepth);
void SetTextGrid(int columns, int rows);
void SetColor(uint32_t foreground, uint32_t background);
void Locate(int row, int column);
void PrintText(const std::string& text);
void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, LineKind kind);
// Empty when no key is waiting; one code page 437 byte for a key with a
// character; 255 and the PC extended key code for one without.
std::string PollKey();
// While the window is inactive or the pointer is outside its client area,
// x, y and the wheel are -1 and no button is held.
// A press that was released again before this poll is reported once, where
// it happened.
MouseReport PollMouse();
void SleepMs(int milliseconds);
// The clipboard's text, UTF-8 both ways. A request never waits: its answer
// is taken on a later call of TakePastedText, once, or never comes.
// A text longer than CLIPBOARD_TEXT_LIMIT bytes is no paste anyone meant; a
// backend that can tell before reading it may refuse it unread.
constexpr size_t CLIPBOARD_TEXT_LIMIT = 64 * 1024;
void RequestClipboard();
bool TakePastedText(std::string& utf8);
void WriteClipboard(const std::string& text);
// What a screen reader is told of the fields: each one's name, the text its
// box shows (code page 437) and the box in picture pixels, inclusive, and
// the field typed keys go to, as an index into `fields`. Kept until the
// next call; cheap enough for every pass.
struct FieldDescription {
    const char* name = "";  // UTF-8
    const char* text = "";
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
constexpr int DESCRIBED_FIELD_LIMIT = 4;
void DescribeFields(const FieldDescription* fields, int count, int selected);
// Something a screen reader says once, without cutting in on what it is
// saying: what went wrong with no box to show it. UTF-8.
void Announce(const std::string& text);
[[noreturn]] void EndProgram(int status);
// Says `lines` on standard error and, where nobody would read them there,
// shows them another way; then ends the program with `status`.
[[noreturn]] void EndWithError(const std::string& lines, int status);
