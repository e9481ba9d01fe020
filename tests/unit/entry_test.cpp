#include "app/numbers.h"
#include "calculator_fixture.h"

namespace {

using EntryTest = CalculatorTest;

const std::string LEFT("\xFF\x4B", 2);
// Tab and Up move the selection; with Ctrl they are keys like any other.
const std::string CTRL_TAB("\xFF\x94", 2);
const std::string CTRL_UP("\xFF\x8D", 2);

TEST_F(EntryTest, FirstPassShowsHeightOneAndEmptyBoxes) {
    Pass();
    EXPECT_EQ(BoxText(FIELD_WIDTH), "");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1");
    EXPECT_EQ(BoxText(FIELD_RATIO_W), "");
    EXPECT_EQ(BoxText(FIELD_RATIO_H), "");
}

TEST_F(EntryTest, TypedWidthIsEchoedAndGivesTheHeight) {
    Type("1920");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1920");
    EXPECT_EQ(widthValue, 1920);
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1920");
}

TEST_F(EntryTest, TypicalUseWithSixteenByNine) {
    Type("1920");
    Select(FIELD_RATIO_W);
    Type("16");
    Select(FIELD_RATIO_H);
    Type("9");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1080");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1920");
    EXPECT_EQ(BoxText(FIELD_RATIO_W), "16");  // a box keeps its entry when another is selected
    EXPECT_EQ(BoxText(FIELD_RATIO_H), "9");

    Select(FIELD_HEIGHT);
    Type("1080");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1920");
    Select(FIELD_WIDTH);
    Type("1000");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "562");
}

struct WidthCase {
    const char* entry;
    int32_t width;
};

TEST_F(EntryTest, EntriesConvertToWholeWidthsOfAtLeastOne) {
    const WidthCase cases[] = {
        {"2.5", 2},   {"3.5", 4},   {"-4", 1},    {"0", 1},  {"0.4", 1}, {"x", 1},     {"", 1},
        {"&h1F", 31}, {"&b101", 5}, {"&o17", 15}, {" 7", 7}, {"9e9", 1}, {"1e999", 1}, {"12x3", 12},
    };
    for (const WidthCase& c : cases) {
        Select(FIELD_WIDTH);
        Type(c.entry);
        EXPECT_EQ(widthValue, c.width) << c.entry;
        EXPECT_EQ(BoxText(FIELD_WIDTH), c.entry) << "the box shows the raw entry";
        EXPECT_EQ(BoxText(FIELD_HEIGHT), FormatInt(c.width)) << c.entry;
    }
}

TEST_F(EntryTest, SixthByteBlanksTheBoxAndEmptiesTheEntry) {
    Type("12345");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "12345");
    Type("6");
    EXPECT_EQ(entryText, "");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "");
    EXPECT_EQ(widthValue, 1);
    Type("7");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "7");
}

TEST_F(EntryTest, BackspaceRemovesTheLastByteFromEntryAndBox) {
    Type("12\b3");
    EXPECT_EQ(entryText, "13");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "13");
    EXPECT_EQ(widthValue, 13);
    Type("\b\b\b");
    EXPECT_EQ(entryText, "");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "");
    EXPECT_EQ(widthValue, 1);
}

TEST_F(EntryTest, ControlAndExtendedKeysAreNotTaken) {
    Type("12");
    for (const std::string& key :
         {std::string("\a"), std::string("\n"), std::string(1, '\0'), std::string("\x7F"), LEFT,
          std::string("\xFF\x3B", 2), CTRL_TAB, CTRL_UP}) {
        Key(key);
        const int code = static_cast<unsigned char>(key.back());
        EXPECT_EQ(entryText, "12") << code;
        EXPECT_EQ(activeField, FIELD_WIDTH) << code;
    }
    EXPECT_EQ(BoxText(FIELD_WIDTH), "12");
    EXPECT_EQ(MemoryWindow().beeps, 0);
    EXPECT_EQ(ScreenPixel(0, 20), BEVEL_LIGHT) << "nothing echoed at the panel's left edge";
}

TEST_F(EntryTest, HighBytesAreCharactersToo) {
    Type(
        "\x82"
        "5");
    EXPECT_EQ(entryText,
              "\x82"
              "5");
    EXPECT_EQ(BoxText(FIELD_WIDTH),
              "\x82"
              "5");
    EXPECT_EQ(widthValue, 1);
}

TEST_F(EntryTest, OutOfRangeHeightShowsTheMinimumEveryPass) {
    Select(FIELD_RATIO_H);
    Type("99999");
    Select(FIELD_WIDTH);
    Type("99999");
    EXPECT_EQ(heightValue, INT32_MIN);
    EXPECT_EQ(Cells(4, 11, 11), "-2147483648");
    Pass();
    EXPECT_EQ(Cells(4, 11, 11), "-2147483648");
}

TEST_F(EntryTest, ShorterNumberLeavesNoDigitsOfALongerOne) {
    Select(FIELD_RATIO_H);
    Type("99999");
    Select(FIELD_WIDTH);
    Type("99999");
    Type("\b\b\b\b");  // width 9
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "899991");
    for (int x = 137; x <= 317; ++x) {
        for (int y = 48; y < 64; ++y) {
            ASSERT_EQ(ScreenPixel(x, y), PANEL_GRAY) << x << "," << y;
        }
    }
    EXPECT_EQ(ScreenPixel(318, 50), BEVEL_DARK);
}

TEST_F(EntryTest, RatioChangeRecomputesHeightThenWidth) {
    Select(FIELD_RATIO_H);
    Type("2");
    Select(FIELD_WIDTH);
    Type("7");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "14");
    Select(FIELD_RATIO_W);
    Type("3");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "5");  // 4.67
    EXPECT_EQ(BoxText(FIELD_WIDTH), "8");   // from the rounded height: 7.5, halves to even
}

TEST_F(EntryTest, DependentValueCanBeZero) {
    Select(FIELD_RATIO_W);
    Type("3");
    Select(FIELD_WIDTH);
    Type("1");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "0");
}

TEST_F(EntryTest, ExtendedPrecisionNotDouble) {
    Select(FIELD_RATIO_W);
    Type("6");
    Select(FIELD_RATIO_H);
    Type("7");
    Select(FIELD_WIDTH);
    Type("27");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "31");
}

TEST_F(EntryTest, CopyPutsWidthByHeightOnTheClipboard) {
    Select(FIELD_RATIO_W);
    Type("16");
    Select(FIELD_RATIO_H);
    Type("9");
    Select(FIELD_WIDTH);
    Type("1920\x03");
    EXPECT_EQ(MemoryWindow().clipboard, "1920x1080");
    EXPECT_EQ(entryText, "1920");
}

struct PasteCase {
    int field;
    const char* clipboard;
    const char* entry;  // what the entry holds afterwards; it held "77"
};

TEST_F(EntryTest, PasteReplacesTheEntryWithWhatTheClipboardHolds) {
    const PasteCase cases[] = {
        {FIELD_WIDTH, "1920x1080", "1920"},
        {FIELD_HEIGHT, "1920x1080", "1080"},
        {FIELD_RATIO_W, "16:9", "16"},
        {FIELD_RATIO_H, "16:9", "9"},
        {FIELD_WIDTH, " 1920 \xC3\x97 1080\n", "1920"},
        {FIELD_HEIGHT, "1920X1080", "1080"},
        {FIELD_HEIGHT, "4/3", "3"},
        {FIELD_HEIGHT, "4,3", "3"},
        {FIELD_HEIGHT, "640 480", "480"},
        {FIELD_HEIGHT, "640\t480", "480"},
        {FIELD_WIDTH, "  &h1F ", "&h1F"},
        {FIELD_WIDTH, "5", "5"},
        {FIELD_WIDTH, "\xC3\xA9", "\x82"},
        {FIELD_WIDTH, "123456", "77"},    // too long for an entry
        {FIELD_WIDTH, "123456x7", "77"},  // so is its first number
        {FIELD_WIDTH, "1\t2\t3", "77"},   // a control byte inside
        {FIELD_WIDTH, "", "77"},
        {FIELD_WIDTH, "  ", "77"},
        {FIELD_WIDTH, "1920x", "1920x"},
        {FIELD_WIDTH, "x1080", "x1080"},
    };
    for (const PasteCase& c : cases) {
        Select(c.field);
        Type("77");
        MemoryWindow().clipboard = c.clipboard;
        Type("\x16");
        EXPECT_EQ(entryText, c.entry) << c.clipboard;
        EXPECT_EQ(BoxText(c.field), c.entry) << c.clipboard;
    }
}

TEST_F(EntryTest, PastedEntryIsAppliedOnTheSamePass) {
    Select(FIELD_RATIO_W);
    Type("16");
    Select(FIELD_RATIO_H);
    Type("9");
    Select(FIELD_WIDTH);
    Type("12345");
    MemoryWindow().clipboard = "1920x1080";
    TypeKey("\x16");
    Pass();  // polls the paste key
    Pass();  // applies it
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1920");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1080");
}

}  // namespace

namespace {

// A pixel of the box set behind the program's back: it stays until the
// program draws there, which shows whether a pass drew at all.
constexpr uint32_t MARK = 0xFF0000;

void MarkBox(int field) {
    const int y = FIELDS[field].boxTop;
    MemoryWindow().window->framebuffer.pixels[static_cast<size_t>(y) * 320 + BOX_LEFT] = MARK;
}

bool Marked(int field) {
    return ScreenPixel(BOX_LEFT, FIELDS[field].boxTop) == MARK;
}

TEST_F(EntryTest, APassThatWouldDrawTheSamePixelsDrawsNothing) {
    Type("1920");
    MarkBox(FIELD_WIDTH);
    MarkBox(FIELD_HEIGHT);
    Pass();
    Pass();
    EXPECT_TRUE(Marked(FIELD_WIDTH)) << "the unchanged entry was drawn again";
    EXPECT_TRUE(Marked(FIELD_HEIGHT)) << "the unchanged height was drawn again";

    // What changes is drawn, and whole: the height's box is filled anew.
    Type("0");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "19200");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "19200");
    EXPECT_FALSE(Marked(FIELD_HEIGHT));

    // The same once the other box is typed into, and a ratio that recomputes
    // both boxes to what they show draws neither.
    Select(FIELD_HEIGHT);
    Type("1080");
    Select(FIELD_RATIO_W);
    Type("1");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1080");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1080");
    MarkBox(FIELD_WIDTH);
    MarkBox(FIELD_HEIGHT);
    Pass();
    EXPECT_TRUE(Marked(FIELD_WIDTH));
    EXPECT_TRUE(Marked(FIELD_HEIGHT));
}

// A box emptied by a selection shows nothing, whatever it showed before:
// selected by a click and left by Tab on the same pass, it shows its number.
TEST_F(EntryTest, ABoxLeftOnThePassItWasSelectedShowsItsNumber) {
    TypeKey("\t");
    Pass();  // polls the Tab for the next pass
    ASSERT_EQ(BoxText(FIELD_HEIGHT), "1");
    SetMouse(100, FIELDS[FIELD_HEIGHT].boxTop + 8, 1);
    Pass();
    SetMouse(100, FIELDS[FIELD_HEIGHT].boxTop + 8, 0);
    Pass();
    EXPECT_EQ(activeField, FIELD_RATIO_W);
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1");
}

}  // namespace
