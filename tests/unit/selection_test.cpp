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
    for (const int buttons : {3, 2, 4, 5, 0, -1}) {
        Click(100, 50, buttons);
        EXPECT_EQ(activeField, FIELD_WIDTH) << buttons;
        EXPECT_TRUE(Framed(FIELD_WIDTH)) << buttons;
        EXPECT_EQ(entryText, "12") << buttons;
    }
    Click(-1, -1, -1);  // the pointer outside the window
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
