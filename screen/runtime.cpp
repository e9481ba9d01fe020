#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "codepage.h"
#include "floating_point.h"
#include "screen.h"
#include "text.h"
#include "window.h"

#ifdef KESTRUM_POSIX
#include "posix/standard_streams.h"
#endif

namespace {

constexpr int BEEP_HERTZ = 1000;
constexpr int BEEP_MILLISECONDS = 250;
constexpr size_t TITLE_LIMIT = 127;

ScreenWindow window;
const WindowBackend* backend = nullptr;  // the open window's
const WindowBackend* requestedBackend = nullptr;
TextGrid grid;
std::string titleBytes;
unsigned long polledKeyStamp = 0;  // of the key PollKey handed out last

}  // namespace

void InitRuntime(int /*argc*/, char** /*argv*/) {
#ifdef KESTRUM_POSIX
    OpenClosedStandardStreams();
#endif
    SetFloatingPointControl();
}

void UseWindowBackend(const WindowBackend* requested) {
    requestedBackend = requested;
}

void SetWindowTitle(const std::string& title) {
    titleBytes = title.substr(0, TITLE_LIMIT);
}

void SetWindowScale(int factor) {
    window.scale = factor;
}

// Each window starts with no input of an earlier one.
void ForgetInput() {
    window.keys = KeyQueue{};
    window.mouse = {-1, -1, -1, 0};
    window.press = PendingPress{};
    window.paste.arrived = false;
    polledKeyStamp = 0;
}

void OpenScreen(int width, int height, int /*colourDepth*/) {
    window.title = Windows1252ToUtf8(titleBytes);
    ResizeRaster(window.framebuffer, width, height, 0x000000);
    ForgetInput();
    std::string error;
    if (requestedBackend == nullptr) {
        backend = OpenChosenBackend(window, error);
    } else {
        OpenError reason;
        backend = requestedBackend->open(window, reason) == OpenResult::Opened ? requestedBackend
                                                                               : nullptr;
        error = reason.text;
    }
    if (backend == nullptr) {
        // Without a window nothing could be shown nor any quit key received.
        EndWithError("kestrum: cannot open the window: " + error + "\n", 1);
    }
}

// Printing wraps at the columns; rows past the framebuffer are clipped as
// they are drawn, so the rows bound nothing.
void SetTextGrid(int columns, int /*rows*/) {
    grid.columns = columns;
    DrawLine(0, 0, window.framebuffer.width - 1, window.framebuffer.height - 1, grid.background,
             LineKind::FilledBox);
    grid.row = 1;
    grid.column = 1;
}

void SetColor(uint32_t foreground, uint32_t background) {
    grid.foreground = foreground;
    grid.background = background;
}

void Locate(int row, int column) {
    grid.row = row;
    grid.column = column;
}

void PrintText(const std::string& text) {
    for (int bells = PrintBytes(window.framebuffer, grid, text); bells > 0; --bells) {
        backend->beep(window, BEEP_HERTZ, BEEP_MILLISECONDS);
    }
}

void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, LineKind kind) {
    DrawLineOn(window.framebuffer, x1, y1, x2, y2, colour, kind);
}

std::string PollKey() {
    backend->wait(window, 0);
    return PopKey(window.keys, polledKeyStamp);
}

// A press reported once where it happened, before the state that followed.
MouseReport PollMouse() {
    if (window.press.waiting) {
        window.press.waiting = false;
        return window.press.report;
    }
    return window.mouse;
}

void SleepMs(int milliseconds) {
    backend->wait(window, milliseconds);
}

// The clipboard is asked as of the key that asked for it: the calculator
// acts on a key the pass after it was polled, with no poll in between.
void RequestClipboard() {
    backend->requestClipboard(window, polledKeyStamp);
}

bool TakePastedText(std::string& utf8) {
    if (!window.paste.arrived) {
        return false;
    }
    window.paste.arrived = false;
    const std::string bytes(window.paste.bytes, window.paste.length);
    utf8 = window.paste.latin1 ? Latin1ToUtf8(bytes) : bytes;
    return true;
}

void WriteClipboard(const std::string& text) {
    backend->writeClipboard(window, text, polledKeyStamp);
}

namespace {

// Copies `text` into `kept` as snprintf would, cut to its size; true where
// that changed it. Compared first, since the same text comes on every pass.
template <size_t SIZE>
bool KeepText(char (&kept)[SIZE], const char* text) {
    if (std::strncmp(kept, text, SIZE - 1) == 0) {
        return false;
    }
    std::snprintf(kept, SIZE, "%s", text);
    return true;
}

}  // namespace

// Said on every pass, so only a new value counts as a change.
void DescribeFields(const FieldDescription* fields, int count, int selected) {
    static_assert(DESCRIBED_FIELD_LIMIT <= READABLE_FIELD_LIMIT, "every field described is kept");
    ReadableView& view = window.readable;
    const int kept = count < DESCRIBED_FIELD_LIMIT ? count : DESCRIBED_FIELD_LIMIT;
    if (view.fieldCount != kept || view.selected != selected) {
        view.changed = true;
    }
    view.fieldCount = kept;
    view.selected = selected;
    for (int i = 0; i < kept; ++i) {
        const FieldDescription& told = fields[i];
        ReadableField& field = view.fields[i];
        const bool named = KeepText(field.name, told.name);
        const bool retyped = KeepText(field.text, told.text);
        const bool moved = field.left != told.left || field.top != told.top ||
                           field.right != told.right || field.bottom != told.bottom;
        field.left = told.left;
        field.top = told.top;
        field.right = told.right;
        field.bottom = told.bottom;
        view.changed = view.changed || named || retyped || moved;
    }
}

void Announce(const std::string& text) {
    ReadableView& view = window.readable;
    std::snprintf(view.announcement, sizeof(view.announcement), "%s", text.c_str());
    ++view.announced;
    view.changed = true;
}

void EndProgram(int status) {
    backend->close(window);
    std::exit(status);
}

void EndWithError(const std::string& lines, int status) {
    std::fputs(lines.c_str(), stderr);
    ShowErrorWhereNobodyReads(lines, window.title);
    std::exit(status);
}
