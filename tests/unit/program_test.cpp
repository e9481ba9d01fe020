#include "calculator_fixture.h"
#include "screen/screen.h"

namespace {

using ProgramTest = CalculatorTest;

TEST_F(ProgramTest, StartsWithItsTitleAndOneWindow) {
    // Without the reset, the fixture's own start could count towards the openings checked below.
    ResetMemoryWindow();
    StartUp();
    EXPECT_EQ(MemoryWindow().opened, 1);
    // E2 80 99 is the curly apostrophe in UTF-8; the s after it is no hexadecimal digit, so it
    // ends the escape.
    EXPECT_EQ(MemoryWindow().window->title, "Oru\xE2\x80\x99s Kestrum");
    EXPECT_EQ(MemoryWindow().window->framebuffer.width, 320);
    EXPECT_EQ(MemoryWindow().window->framebuffer.height, 240);
    EXPECT_EQ(activeField, FIELD_WIDTH);
}

TEST_F(ProgramTest, EachPassSleepsTenMilliseconds) {
    for (int i = 0; i < 5; ++i) {
        Pass();
    }
    EXPECT_EQ(MemoryWindow().sleptMilliseconds, 50);
}

// A death test runs in a child process, which the browser has none of.
#if GTEST_HAS_DEATH_TEST
using ProgramDeathTest = CalculatorTest;

TEST_F(ProgramDeathTest, QuitKeysEndWithStatusZeroWhateverWasTyped) {
    for (const std::string& key : {std::string("q"), std::string("Q"), std::string(CLOSE_KEY)}) {
        EXPECT_EXIT(
            {
                Select(FIELD_RATIO_H);
                Type("12");
                TypeKey(key);
                Pass();
            },
            ::testing::ExitedWithCode(0), "")
            << static_cast<int>(key[0]);
    }
}

TEST_F(ProgramDeathTest, ACloseRequestEndsTheProgramUnderAFloodOfKeys) {
    EXPECT_EXIT(
        {
            TypeKey(CLOSE_KEY);
            for (int i = 0; i < 40; ++i) {
                TypeKey("7");
            }
            Pass();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramDeathTest, LookalikesOfQuitKeysAreNotQuitKeys) {
    // Reaching the exit with status 3 shows that no key ended the program.
    EXPECT_EXIT(
        {
            for (const std::string& key : {std::string("k"),
                                           std::string("\xFF"
                                                       "q",
                                                       2),
                                           std::string("\xFF"
                                                       "K",
                                                       2),
                                           std::string("\x11")}) {
                Key(key);
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
#endif

}  // namespace

// What a screen reader is told is what the boxes show, and a change is
// flagged only when something of it is new.
TEST_F(ProgramTest, DescribesEachFieldAsItsBoxShowsIt) {
    const ReadableView& view = MemoryWindow().window->readable;
    const auto expectShown = [&](int selectedField) {
        ASSERT_EQ(view.fieldCount, FIELD_COUNT);
        for (int field = 1; field <= FIELD_COUNT; ++field) {
            EXPECT_EQ(std::string(view.fields[field - 1].text), BoxText(field)) << field;
        }
        EXPECT_EQ(view.selected, selectedField - 1);
    };
    Pass();
    expectShown(FIELD_WIDTH);
    EXPECT_EQ(std::string(view.fields[0].name), "Width");
    EXPECT_EQ(std::string(view.fields[1].name), "Height");
    EXPECT_EQ(std::string(view.fields[2].name), "Ratio W");
    EXPECT_EQ(std::string(view.fields[3].name), "Ratio H");
    Type("1920\t\t16\t9");
    expectShown(FIELD_RATIO_H);
    EXPECT_EQ(std::string(view.fields[1].text), "1080");

    MemoryWindow().window->readable.changed = false;
    Pass();
    EXPECT_FALSE(view.changed);
    Select(FIELD_HEIGHT);
    EXPECT_TRUE(view.changed);
    expectShown(FIELD_HEIGHT);
    MemoryWindow().window->readable.changed = false;
    Key("\t");
    EXPECT_TRUE(view.changed);
    expectShown(FIELD_RATIO_W);
}
