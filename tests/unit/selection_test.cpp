#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/numbers.h"
#include "calculator_fixture.h"

namespace {

using SelectionTest = CalculatorTest;

bool Framed(int field) {
    return ScreenPixel(79, FIELDS[field].boxTop - 1) == HIGHLIGHT_CYAN &&
           ScreenPixel(137, FIELDS[field].boxBottom + 1) == HIGHLIGHT_CYAN;
}

int FramedCount() {
    int count = 0;
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        count += Framed(field);
    }
    return count;
}

struct PointCase {
    int x;
    int y;
    int field;  // 0: no box there
};

TEST_F(SelectionTest, PressInsideABoxSelectsItCornersIncluded) {
    const PointCase cases[] = {
        {80, 16, FIELD_WIDTH},     {136, 32, FIELD_WIDTH},   {80, 48, FIELD_HEIGHT},
        {136, 64, FIELD_HEIGHT},   {100, 80, FIELD_RATIO_W}, {80, 128, FIELD_RATIO_H},
        {136, 112, FIELD_RATIO_H},
    };
    for (const PointCase& c : cases) {
        SetUp();
        Type("5");
        Click(c.x, c.y);
        EXPECT_EQ(activeField, c.field) << c.x << "," << c.y;
        EXPECT_TRUE(Framed(c.field)) << c.x << "," << c.y;
        EXPECT_EQ(FramedCount(), 1);
        EXPECT_EQ(entryText, "");
    }
}

TEST_F(SelectionTest, PressBesideTheBoxesOnlyRemovesTheFrame) {
    const PointCase cases[] = {{79, 16, 0}, {137, 20, 0}, {100, 33, 0}, {100, 47, 0}, {5, 5, 0}};
    for (const PointCase& c : cases) {
        SetUp();
        Select(FIELD_HEIGHT);
        Type("12");
        Click(c.x, c.y);
        EXPECT_EQ(FramedCount(), 0) << c.x << "," << c.y;
        EXPECT_EQ(activeField, FIELD_HEIGHT);
        Type("3");
        EXPECT_EQ(BoxText(FIELD_HEIGHT), "123") << "typing goes on into the earlier field";
    }
}

TEST_F(SelectionTest, OnlyTheLeftButtonAloneCounts) {
    Type("12");
    for (const int buttons : {3, 2, 4, 5, 0}) {
        Click(100, 50, buttons);
        EXPECT_EQ(activeField, FIELD_WIDTH) << buttons;
        EXPECT_TRUE(Framed(FIELD_WIDTH)) << buttons;
        EXPECT_EQ(entryText, "12") << buttons;
    }
    Click(-1, -1, 0);  // the pointer outside the window
    EXPECT_TRUE(Framed(FIELD_WIDTH));
}

TEST_F(SelectionTest, SelectingTheSelectedFieldEmptiesItAgain) {
    Type("42");
    Select(FIELD_WIDTH);
    EXPECT_EQ(entryText, "");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "");
    EXPECT_TRUE(Framed(FIELD_WIDTH));
}

TEST_F(SelectionTest, EmptiedEntryCountsAsOneAndTheDependentsShow) {
    Type("1920");
    Select(FIELD_HEIGHT);
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1");

    Select(FIELD_RATIO_H);
    Type("9");
    Select(FIELD_WIDTH);
    Type("2");
    Select(FIELD_RATIO_H);  // ratio H back to 1: height from width, then width
    EXPECT_EQ(BoxText(FIELD_RATIO_H), "");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "2");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "2");
}

TEST_F(SelectionTest, HeldButtonKeepsEmptyingTheEntry) {
    SetMouse(100, 20, 1);
    TypeKey("4");
    Pass();
    Pass();  // the key is applied for this pass only
    Pass();
    SetMouse(100, 20, 0);
    Pass();
    EXPECT_EQ(entryText, "");
    EXPECT_EQ(widthValue, 1);
}

// The frames are drawn again on every pass the button is held, and the right
// edge of the Height box's frame crosses a number longer than the box.
TEST_F(SelectionTest, AHeldClickLeavesALongNumberWhole) {
    Select(FIELD_RATIO_H);
    Type("99999");
    Select(FIELD_WIDTH);
    Type("99999");
    SetMouse(100, FIELDS[FIELD_RATIO_W].boxTop + 8, 1);
    for (int pass = 0; pass < 4; ++pass) {
        Pass();
    }
    SetMouse(100, FIELDS[FIELD_RATIO_W].boxTop + 8, 0);
    Pass();
    EXPECT_EQ(Cells(FIELDS[FIELD_HEIGHT].textRow, VALUE_COLUMN, LONGEST_NUMBER), "-2147478525");
}

// The keys that move the selection, as the runtime reports them. The keypad's
// Enter gives the same 13 as Return.
const std::string TAB = "\t";
const std::string SHIFT_TAB("\xFF\x0F", 2);
const std::string UP("\xFF\x48", 2);
const std::string DOWN("\xFF\x50", 2);
const std::string ENTER = "\r";
const std::string ESCAPE = "\x1B";

struct KeyCase {
    const char* name;
    std::string key;
    int selects[FIELD_COUNT + 1];  // indexed by the field selected before
};

const KeyCase MOVING_KEYS[] = {
    {"Tab", TAB, {0, FIELD_HEIGHT, FIELD_RATIO_W, FIELD_RATIO_H, FIELD_WIDTH}},
    {"Down", DOWN, {0, FIELD_HEIGHT, FIELD_RATIO_W, FIELD_RATIO_H, FIELD_WIDTH}},
    {"Enter", ENTER, {0, FIELD_HEIGHT, FIELD_RATIO_W, FIELD_RATIO_H, FIELD_WIDTH}},
    {"Shift+Tab", SHIFT_TAB, {0, FIELD_RATIO_H, FIELD_WIDTH, FIELD_HEIGHT, FIELD_RATIO_W}},
    {"Up", UP, {0, FIELD_RATIO_H, FIELD_WIDTH, FIELD_HEIGHT, FIELD_RATIO_W}},
};

struct Outcome {
    std::vector<uint32_t> pixels;
    int32_t field;
    int32_t width;
    int32_t height;
    int32_t ratioWidth;
    int32_t ratioHeight;
    std::string entry;

    bool operator==(const Outcome& other) const {
        return pixels == other.pixels && field == other.field && width == other.width &&
               height == other.height && ratioWidth == other.ratioWidth &&
               ratioHeight == other.ratioHeight && entry == other.entry;
    }
};

// The rows of the four boxes from the box's left edge to the furthest a
// number reaches, frames left out: what the boxes show.
std::vector<uint32_t> BoxPixels() {
    std::vector<uint32_t> pixels;
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        for (int y = FIELDS[field].boxTop; y <= FIELDS[field].boxBottom; ++y) {
            for (int x = BOX_LEFT; x <= NUMBER_REACH; ++x) {
                if (x != boxRight + 1) {
                    pixels.push_back(ScreenPixel(x, y));
                }
            }
        }
    }
    return pixels;
}

// The field's row from the frame's left edge to the furthest a number
// reaches, frame included.
std::vector<uint32_t> RowPixels(int field) {
    std::vector<uint32_t> pixels;
    for (int y = FIELDS[field].boxTop - 1; y <= FIELDS[field].boxBottom + 1; ++y) {
        for (int x = BOX_LEFT - 1; x <= NUMBER_REACH; ++x) {
            pixels.push_back(ScreenPixel(x, y));
        }
    }
    return pixels;
}

class SelectionKeysTest : public CalculatorTest {
  protected:
    // Every box shows something, and the field `start` has "12" typed into it.
    static void FillEveryBoxThenSelect(int start) {
        const std::pair<int, const char*> entries[] = {
            {FIELD_RATIO_W, "3"}, {FIELD_RATIO_H, "2"}, {FIELD_WIDTH, "40"}, {start, "12"}};
        for (const auto& [field, text] : entries) {
            Select(field);
            Type(text);
        }
    }

    static Outcome Now() {
        return {MemoryWindow().window->framebuffer.pixels,
                activeField,
                widthValue,
                heightValue,
                ratioW,
                ratioH,
                entryText};
    }
};

TEST_F(SelectionKeysTest, MovingKeysMoveTheFrameAndKeepEveryBoxAndValue) {
    for (const KeyCase& c : MOVING_KEYS) {
        for (int start = 1; start <= FIELD_COUNT; ++start) {
            const int expected = c.selects[start];
            SetUp();
            FillEveryBoxThenSelect(start);
            const std::vector<uint32_t> shown = BoxPixels();
            const Outcome before = Now();
            Key(c.key);
            EXPECT_EQ(activeField, expected) << c.name << " from field " << start;
            EXPECT_TRUE(Framed(expected)) << c.name << " from field " << start;
            EXPECT_EQ(FramedCount(), 1) << c.name << " from field " << start;
            EXPECT_TRUE(BoxPixels() == shown)
                << c.name << " from field " << start << ": a box changed what it shows";
            EXPECT_EQ(widthValue, before.width) << c.name << " from field " << start;
            EXPECT_EQ(heightValue, before.height) << c.name << " from field " << start;
            EXPECT_EQ(ratioW, before.ratioWidth) << c.name << " from field " << start;
            EXPECT_EQ(ratioH, before.ratioHeight) << c.name << " from field " << start;
            Pass();
            Pass();
            EXPECT_TRUE(BoxPixels() == shown)
                << c.name << " from field " << start << ": a later pass changed what a box shows";

            // The first character typed there replaces what the box showed,
            // drawn on a box as clean as a click leaves it, and counts from
            // the values that stood.
            Type("7");
            EXPECT_EQ(entryText, "7") << c.name << " from field " << start;
            const std::vector<uint32_t> typedRow = RowPixels(expected);
            const int32_t values[] = {0, widthValue, heightValue, ratioW, ratioH};
            EXPECT_EQ(values[expected], 7) << c.name << " from field " << start;
            if (expected == FIELD_WIDTH) {
                EXPECT_EQ(heightValue, ScaleRound(before.ratioHeight, before.ratioWidth, 7));
            } else if (expected == FIELD_HEIGHT) {
                EXPECT_EQ(widthValue, ScaleRound(before.ratioWidth, before.ratioHeight, 7));
            } else {
                EXPECT_EQ(heightValue, ScaleRound(ratioH, ratioW, before.width))
                    << c.name << " from field " << start;
                EXPECT_EQ(widthValue, ScaleRound(ratioW, ratioH, heightValue));
            }
            SetUp();
            FillEveryBoxThenSelect(start);
            Select(expected);
            Type("7");
            EXPECT_TRUE(typedRow == RowPixels(expected))
                << c.name << " from field " << start << ", then 7, shows otherwise than a click on"
                << " field " << expected << ", then 7";
        }
    }
}

// Backspace as the first key takes the last character from what the box
// shows, an entry longer than an entry can be empties it, and a box showing
// nothing stays as it is.
TEST_F(SelectionKeysTest, BackspaceFirstShortensWhatTheBoxShows) {
    Type("1920");
    Key(TAB);
    Key("\b");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "192");
    EXPECT_EQ(heightValue, 192);
    EXPECT_EQ(BoxText(FIELD_WIDTH), "192");
    Key("\b");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "19") << "the second Backspace edits the entry";

    Key(TAB);  // Ratio W, emptied by no click but showing nothing
    Key("\b");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "19");
    Type("4");
    EXPECT_EQ(ratioW, 4);
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "5");  // 19 / 4 = 4.75

    SetUp();
    Select(FIELD_RATIO_H);
    Type("99999");
    Select(FIELD_WIDTH);
    Type("99999");
    Key(TAB);
    ASSERT_EQ(heightValue, INT32_MIN);
    Key("\b");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "");
    EXPECT_EQ(heightValue, 1);
    EXPECT_EQ(Cells(4, 19, 3, PANEL_GRAY), "   ");
}

// Typed in the order a user types it: a width, through Height to the ratio.
TEST_F(SelectionKeysTest, TypicalUseByKeysAlone) {
    Type("1920");
    Key(TAB);
    Key(TAB);
    Type("16");
    Key(TAB);
    Type("9");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1920");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1080");
    EXPECT_EQ(BoxText(FIELD_RATIO_W), "16");
    EXPECT_EQ(BoxText(FIELD_RATIO_H), "9");
    EXPECT_EQ(widthValue, 1920);
    EXPECT_EQ(heightValue, 1080);

    Key(ENTER);  // back round to Width, which keeps 1920
    Type("\x03");
    EXPECT_EQ(MemoryWindow().clipboard, "1920x1080");
    Type("1280");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "720");
}

TEST_F(SelectionKeysTest, EscapeEmptiesTheSelectedBoxJustAsAClickWould) {
    for (int start = 1; start <= FIELD_COUNT; ++start) {
        SetUp();
        FillEveryBoxThenSelect(start);
        Key(ESCAPE);
        EXPECT_EQ(activeField, start);
        EXPECT_EQ(BoxText(start), "");
        const Outcome byKey = Now();
        SetUp();
        FillEveryBoxThenSelect(start);
        Pass();
        Select(start);
        Pass();
        EXPECT_TRUE(byKey == Now()) << "Escape in field " << start << " differs from a click";
    }
    Key(TAB);
    Key(ESCAPE);  // a box whose text stood selected empties as well
    EXPECT_EQ(BoxText(FIELD_WIDTH), "");
    EXPECT_EQ(widthValue, 1);
}

TEST_F(SelectionKeysTest, KeysAfterAClickBesideTheBoxesStartFromTheSelectedField) {
    Select(FIELD_HEIGHT);
    Type("12");
    Click(5, 5);
    Key(ESCAPE);
    EXPECT_EQ(activeField, FIELD_HEIGHT);
    EXPECT_TRUE(Framed(FIELD_HEIGHT)) << "the frame comes back, as a click on the box brings it";
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "");
    Click(5, 5);
    Key(TAB);
    EXPECT_EQ(activeField, FIELD_RATIO_W);
    EXPECT_EQ(FramedCount(), 1);
}

TEST_F(SelectionKeysTest, TypingGoesOnIntoTheBoxAKeySelected) {
    Key(UP);
    Key(UP);
    Type("16");
    Key(ENTER);
    Type("9");
    Key(TAB);
    Type("1920");
    EXPECT_EQ(BoxText(FIELD_RATIO_W), "16");
    EXPECT_EQ(BoxText(FIELD_RATIO_H), "9");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1920");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1080");
}

// Ratio H 99999 and width 99999 make the height -2147483648, which runs past
// the box; a newly selected Height must not keep its last digits.
TEST_F(SelectionKeysTest, ANewlySelectedBoxKeepsNoDigitsBesideIt) {
    const std::pair<const char*, std::function<void()>> selections[] = {
        {"click", [] { Select(FIELD_HEIGHT); }},
        {"Tab", [] { Key(TAB); }},
    };
    for (const auto& [how, selectHeight] : selections) {
        SetUp();
        Select(FIELD_RATIO_H);
        Type("99999");
        Select(FIELD_WIDTH);
        Type("99999");
        ASSERT_EQ(Cells(4, 11, 11), "-2147483648");
        selectHeight();
        Type("5");
        EXPECT_EQ(BoxText(FIELD_HEIGHT), "5") << how;
        EXPECT_EQ(Cells(4, 19, 3, PANEL_GRAY), "   ") << how;
        for (int x = 138; x <= 167; ++x) {
            for (int y = 48; y < 64; ++y) {
                ASSERT_EQ(ScreenPixel(x, y), PANEL_GRAY) << how << " at " << x << "," << y;
            }
        }
        for (int y = 47; y <= 65; ++y) {
            ASSERT_EQ(ScreenPixel(137, y), HIGHLIGHT_CYAN) << how << ": the frame at y " << y;
        }
    }
}

// Up is 255 72 and Down 255 80: the letters H (72) and P (80) are only typed.
TEST_F(SelectionKeysTest, LettersWithTheArrowsCodesAreTyped) {
    Type("HP");
    EXPECT_EQ(activeField, FIELD_WIDTH);
    EXPECT_EQ(BoxText(FIELD_WIDTH), "HP");
}

int BoxMiddle(int field) {
    return FIELDS[field].boxTop + 8;
}

// A tap, a dwell click or scripted input lets go within one pass.
TEST_F(SelectionTest, APressReleasedBeforeThePollSelectsOnceWhereItHappened) {
    Type("5");
    TapLeftButton(100, BoxMiddle(FIELD_RATIO_W));
    SetMouse(100, BoxMiddle(FIELD_HEIGHT), 0);  // the pointer moved on before the poll
    Pass();
    EXPECT_EQ(activeField, FIELD_RATIO_W);
    EXPECT_TRUE(Framed(FIELD_RATIO_W));
    EXPECT_EQ(FramedCount(), 1);
    Type("3");
    Pass();
    EXPECT_EQ(BoxText(FIELD_RATIO_W), "3") << "the press was reported again";
    EXPECT_EQ(ratioW, 3);
}

TEST_F(SelectionTest, AButtonPressedAndHeldSelectsAfreshEveryPass) {
    ReportMouse(*MemoryWindow().window, {100, BoxMiddle(FIELD_RATIO_H), 0, 1}, 1);
    Pass();
    EXPECT_EQ(activeField, FIELD_RATIO_H);
    for (int pass = 0; pass < 3; ++pass) {
        TypeKey("4");
        Pass();  // polls the key
        Pass();  // takes it, after selecting again
        EXPECT_EQ(entryText, "4");
        Pass();
        EXPECT_EQ(entryText, "") << "pass " << pass;
        EXPECT_EQ(BoxText(FIELD_RATIO_H), "");
    }
    SetMouse(100, BoxMiddle(FIELD_RATIO_H), 0);
    Type("4");
    EXPECT_EQ(BoxText(FIELD_RATIO_H), "4");
}

}  // namespace
