#include <utility>

#include "app/numbers.h"
#include "calculator_fixture.h"
#include "screen/screen.h"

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
        // A number starts with a digit, so a point before any is text as
        // typed, not a decimal ratio.
        {FIELD_RATIO_W, ".5:1", ".5:1"},
        {FIELD_RATIO_H, "1:.5", "1:.5"},
        {FIELD_RATIO_W, ".5", ".5"},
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

class ProportionPasteTest : public CalculatorTest {
  protected:
    // Ratio 16 : 9 and width 1920 typed, then the box `field` reached by
    // Tab, which keeps them all; Width is reached round the panel.
    static void SixteenByNineThenTabTo(int field) {
        const std::pair<int, const char*> entries[] = {
            {FIELD_RATIO_W, "16"}, {FIELD_RATIO_H, "9"}, {FIELD_WIDTH, "1920"}};
        for (const auto& [box, text] : entries) {
            Select(box);
            Type(text);
        }
        for (int tabs = 0; tabs < FIELD_COUNT && (tabs == 0 || activeField != field); ++tabs) {
            Key("\t");
        }
        ASSERT_EQ(activeField, field) << "Tab does not reach the box";
    }
};

struct ProportionCase {
    int field;
    const char* clipboard;
    // Width, Height, Ratio W and Ratio H as the boxes show them afterwards.
    const char* shown[FIELD_COUNT];
    int32_t values[FIELD_COUNT];  // widthValue, heightValue, ratioW, ratioH
};

TEST_F(ProportionPasteTest, PairsAndDecimalRatiosSetTheProportion) {
    const ProportionCase cases[] = {
        // A size: both sizes, and its proportion in lowest terms.
        {FIELD_WIDTH, "1280x1024", {"1280", "1024", "5", "4"}, {1280, 1024, 5, 4}},
        {FIELD_HEIGHT, "1366x768", {"1366", "768", "683", "384"}, {1366, 768, 683, 384}},
        {FIELD_WIDTH, " 1920 \xC3\x97 1080\n", {"1920", "1080", "16", "9"}, {1920, 1080, 16, 9}},
        {FIELD_HEIGHT, "99999x33333", {"99999", "33333", "3", "1"}, {99999, 33333, 3, 1}},
        {FIELD_WIDTH,
         "12345 10000",
         {"12345", "10000", "2469", "2000"},
         {12345, 10000, 2469, 2000}},
        // A ratio into a ratio box: both ratios as they stand; the sizes
        // follow as for a typed ratio, height from width, then width.
        {FIELD_RATIO_W, "4:3", {"1920", "1440", "4", "3"}, {1920, 1440, 4, 3}},
        {FIELD_RATIO_H, "21:9", {"1920", "823", "21", "9"}, {1920, 823, 21, 9}},
        {FIELD_RATIO_W, "32/18", {"1920", "1080", "32", "18"}, {1920, 1080, 32, 18}},
        {FIELD_RATIO_H,
         "99999:99998",
         {"1920", "1920", "99999", "99998"},
         {1920, 1920, 99999, 99998}},
        // A decimal ratio, scaled by one power of ten and reduced, into any box.
        {FIELD_RATIO_W, "2.39:1", {"1919", "803", "239", "100"}, {1919, 803, 239, 100}},
        {FIELD_RATIO_H, "1.85 : 1", {"1920", "1038", "37", "20"}, {1920, 1038, 37, 20}},
        {FIELD_RATIO_W, "1.5:1.25", {"1920", "1600", "6", "5"}, {1920, 1600, 6, 5}},
        {FIELD_RATIO_W, "16.0:9", {"1920", "1080", "16", "9"}, {1920, 1080, 16, 9}},
        {FIELD_RATIO_H, "9.9999:1", {"1920", "192", "99999", "10000"}, {1920, 192, 99999, 10000}},
        {FIELD_WIDTH, "1.85:1", {"1920", "1038", "37", "20"}, {1920, 1038, 37, 20}},
        {FIELD_HEIGHT, "2.35x1", {"2538", "1080", "47", "20"}, {2538, 1080, 47, 20}},
        // A single decimal number in a ratio box is that number to 1.
        {FIELD_RATIO_W, "2.39", {"1919", "803", "239", "100"}, {1919, 803, 239, 100}},
        {FIELD_RATIO_H, "2.35", {"1920", "817", "47", "20"}, {1920, 817, 47, 20}},
        // In a size box it is an entry, as typed.
        {FIELD_WIDTH, "1.5", {"1.5", "1", "16", "9"}, {2, 1, 16, 9}},
    };
    for (const ProportionCase& c : cases) {
        SetUp();
        SixteenByNineThenTabTo(c.field);
        MemoryWindow().clipboard = c.clipboard;
        Type("\x16");
        for (int field = 1; field <= FIELD_COUNT; ++field) {
            EXPECT_EQ(BoxText(field), c.shown[field - 1])
                << c.clipboard << " into field " << c.field << ", box " << field;
        }
        const int32_t values[] = {widthValue, heightValue, ratioW, ratioH};
        for (int at = 0; at < FIELD_COUNT; ++at) {
            EXPECT_EQ(values[at], c.values[at]) << c.clipboard << " into field " << c.field;
        }
        Pass();
        EXPECT_EQ(BoxText(FIELD_WIDTH), c.shown[0]) << c.clipboard << ": the next pass moved it";
        EXPECT_EQ(BoxText(FIELD_HEIGHT), c.shown[1]) << c.clipboard << ": the next pass moved it";
    }
}

TEST_F(ProportionPasteTest, OneThatNeedsMoreThanFiveCharactersABoxChangesNothing) {
    const PasteCase cases[] = {
        {FIELD_WIDTH, "123456x7", nullptr},
        {FIELD_HEIGHT, "99999x100000", nullptr},
        {FIELD_WIDTH, "1920x0", nullptr},
        {FIELD_HEIGHT, "0x1080", nullptr},
        {FIELD_RATIO_W, "100000:1", nullptr},
        {FIELD_RATIO_H, "0:9", nullptr},
        {FIELD_RATIO_W, "1.77777:1", nullptr},
        {FIELD_RATIO_H, "9.99999:1", nullptr},
        {FIELD_RATIO_W, "1.333333", nullptr},
        {FIELD_RATIO_W, "0.0:1", nullptr},
        {FIELD_WIDTH, "2.5x1.000001", nullptr},
        {FIELD_RATIO_W, "2.39:1:1", nullptr},
        {FIELD_RATIO_H, "123456789012345678901234567890:1", nullptr},
    };
    for (const PasteCase& c : cases) {
        SetUp();
        SixteenByNineThenTabTo(c.field);
        MemoryWindow().clipboard = c.clipboard;
        Type("\x16");
        const char* const shown[] = {"1920", "1080", "16", "9"};
        for (int field = 1; field <= FIELD_COUNT; ++field) {
            EXPECT_EQ(BoxText(field), shown[field - 1]) << c.clipboard << ", box " << field;
        }
        EXPECT_EQ(widthValue, 1920) << c.clipboard;
        EXPECT_EQ(heightValue, 1080) << c.clipboard;
        EXPECT_EQ(ratioW, 16) << c.clipboard;
        EXPECT_EQ(ratioH, 9) << c.clipboard;
        EXPECT_TRUE(boxTextSelected) << c.clipboard << ": the box's text no longer stands selected";
    }
}

TEST_F(ProportionPasteTest, ANewWidthKeepsThePastedSizesProportion) {
    MemoryWindow().clipboard = "1366x768";
    Type("\x16");
    Key("\x1B");
    Type("1280");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "720");  // 719.6
    EXPECT_EQ(BoxText(FIELD_RATIO_W), "683");
    EXPECT_EQ(BoxText(FIELD_RATIO_H), "384");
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

struct RefusedPaste {
    const char* name;
    std::string clipboard;
};

// Each would have read as another number had the character that cannot
// come through been dropped.
TEST_F(EntryTest, PasteOfTextThatCannotComeThroughWholeChangesNothing) {
    const RefusedPaste cases[] = {
        {"a minus sign",
         "\xE2\x88\x92"
         "12"},
        {"a fraction slash",
         "2\xE2\x81\x84"
         "3"},
        {"a euro sign",
         "\xE2\x82\xAC"
         "1920"},
        {"a NUL inside", std::string("19\0 20", 6)},
        {"a NUL after", std::string("192\0", 4)},
        {"invalid UTF-8",
         "\xFF\xFE"
         "19\xC0\xAF"
         "20"},
        {"a truncated sequence", "12\xC3"},
        // Trimmed, it would be 12: refused before it is even trimmed.
        {"1 MiB of text", "12" + std::string((1 << 20) - 2, ' ')},
    };
    Select(FIELD_RATIO_W);
    Type("16");
    Select(FIELD_RATIO_H);
    Type("9");
    for (const RefusedPaste& c : cases) {
        Select(FIELD_WIDTH);
        Type("64");
        MemoryWindow().clipboard = c.clipboard;
        Type("\x16");
        EXPECT_EQ(entryText, "64") << c.name;
        EXPECT_EQ(BoxText(FIELD_WIDTH), "64") << c.name;
        EXPECT_EQ(BoxText(FIELD_HEIGHT), "36") << c.name;
        // The next key is taken on the pass after.
        Type("0");
        EXPECT_EQ(BoxText(FIELD_WIDTH), "640") << c.name;
        EXPECT_EQ(BoxText(FIELD_HEIGHT), "360") << c.name;
    }
}

TEST_F(EntryTest, ClipboardLimitIsTheLongestTextAPasteTakes) {
    const std::string padded = "12" + std::string(CLIPBOARD_TEXT_LIMIT - 2, ' ');
    Type("77");
    MemoryWindow().clipboard = padded + " ";
    Type("\x16");
    EXPECT_EQ(entryText, "77");
    MemoryWindow().clipboard = padded;
    Type("\x16");
    EXPECT_EQ(entryText, "12");
}

TEST_F(EntryTest, PasteThatArrivesPassesLaterIsAppliedThen) {
    Type("77");
    MemoryWindow().clipboardAnswersLater = true;
    MemoryWindow().clipboard = "1920";
    Type("\x16");
    EXPECT_EQ(MemoryWindow().clipboardRequests, 1);
    Type("8");  // typing goes on while the owner takes its time
    EXPECT_EQ(BoxText(FIELD_WIDTH), "778");
    AnswerClipboard();
    Pass();
    EXPECT_EQ(entryText, "1920");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1920");
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "1920");
    Pass();
    Type("5");
    EXPECT_EQ(BoxText(FIELD_WIDTH), "19205") << "the paste was applied twice";
}

// Code page 437 shows pictures for the control bytes; typed, they are text
// that is ignored like the control keys, not those keys.
TEST_F(EntryTest, TypedPicturesOfControlBytesChangeNothing) {
    Type("19");
    MemoryWindow().clipboard = "untouched";
    const char* const pictures[] = {
        "\xE2\x99\xA5",  // ♥, byte 3 as Ctrl+C
        "\xE2\x97\x98",  // ◘, byte 8 as Backspace
        "\xE2\x96\xAC",  // ▬, byte 22 as Ctrl+V
        "\xE2\x8C\x82",  // ⌂, byte 127
        "\xE2\x98\xBA",  // ☺, byte 1
    };
    for (const char* picture : pictures) {
        TypeText(picture);
        Pass();
        Pass();
        EXPECT_EQ(entryText, "19") << picture;
        EXPECT_EQ(MemoryWindow().clipboard, "untouched") << picture;
    }
    EXPECT_EQ(MemoryWindow().clipboardRequests, 0);
    TypeText("2\xC3\xA9");
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(entryText,
              "192"
              "\x82");
    EXPECT_EQ(BoxText(FIELD_WIDTH),
              "192"
              "\x82");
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

// A click and Tab on the same pass: the click empties the box and its
// entry counts as 1 before the frame moves on.
TEST_F(EntryTest, ABoxClickedAndLeftOnOnePassCountsAsOne) {
    Type("1920");
    TypeKey("\t");
    Pass();  // polls the Tab for the next pass
    SetMouse(100, FIELDS[FIELD_HEIGHT].boxTop + 8, 1);
    Pass();
    SetMouse(100, FIELDS[FIELD_HEIGHT].boxTop + 8, 0);
    Pass();
    EXPECT_EQ(activeField, FIELD_RATIO_W);
    EXPECT_EQ(BoxText(FIELD_HEIGHT), "");
    EXPECT_EQ(heightValue, 1);
    EXPECT_EQ(BoxText(FIELD_WIDTH), "1");
    EXPECT_EQ(widthValue, 1);
}

}  // namespace
