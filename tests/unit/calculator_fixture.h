// Runs the real calculator on the in-memory window and reads its screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/calculator.h"
#include "tests/support/memory_window.h"

class CalculatorTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Queues each byte as one key and runs passes until all are applied.
    static void Type(const std::string& keys);
    static void Key(const std::string& key);
    // Holds the left button (or `buttons`) at (x, y) for one pass, then lets go.
    static void Click(int x, int y, int buttons = 1);
    // Clicks the middle of a field's value box.
    static void Select(int field);
    static void Pass();

    // The text shown from (row, column) on, `count` cells, black on `paper`;
    // '?' marks a cell that is no glyph in those colours.
    static std::string Cells(int row, int column, int count, uint32_t paper = WHITE);
    // The field's box: its seven text cells with trailing blanks dropped.
    static std::string BoxText(int field);
};
