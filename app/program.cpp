#include "calculator.h"
#include "screen/screen.h"

int32_t activeField = FIELD_WIDTH;
int32_t widthValue = 1;
int32_t heightValue = 1;
int32_t ratioW = 1;
int32_t ratioH = 1;
std::string entryText;
std::string lastKey;
bool boxTextSelected = false;
std::string shownText[FIELD_COUNT + 1];

void StartUp() {
    SetWindowTitle("Oru\x92s Kestrum");  // 0x92: the right single quotation mark in Windows-1252
    OpenScreen(320, 240, 24);
    SetTextGrid(40, 15);
    activeField = FIELD_WIDTH;
    widthValue = 1;
    heightValue = 1;
    ratioW = 1;
    ratioH = 1;
    entryText.clear();
    lastKey.clear();
    boxTextSelected = false;
    DrawPanel();
    DrawHighlight(FIELD_WIDTH);
}

// The key polled at the end of one pass is handled by the next, so a quit key
// never reaches an entry.
void RunPass() {
    HandleMouse();
    HandleEntry();
    DescribeFields();
    SleepMs(10);
    lastKey = PollKey();
    if (lastKey == "q" || lastKey == "Q" || lastKey == CLOSE_KEY) {
        EndProgram(0);
    }
}
