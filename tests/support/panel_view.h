// What the end-to-end tests know of the calculator's panel: its colours, its
// value boxes, and how to read and fill them through the real window. A
// session is any that reads text cells and types and clicks: the X one or
// a compositor's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "picture.h"
#include "wait.h"

constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t PANEL_GRAY = 0xB4B9A7;
constexpr uint32_t BEVEL_LIGHT = 0xDADDD4;
constexpr uint32_t BEVEL_DARK = 0x595C53;
constexpr uint32_t HIGHLIGHT_CYAN = 0x00FFFF;

constexpr int VALUE_COLUMN = 11;  // every value starts at the box's left edge
constexpr int BOX_CELLS = 7;
constexpr int FRAME_LEFT = 79;  // the left edge of a selected box's frame
constexpr int BOX_X = 108;      // inside every value box

struct Box {
    int textRow;
    int y;  // inside the box
};

constexpr Box WIDTH_BOX = {2, 24};
constexpr Box HEIGHT_BOX = {4, 56};
constexpr Box RATIO_W_BOX = {6, 88};
constexpr Box RATIO_H_BOX = {8, 120};

// The box shows `text` and blanks after it, so nothing longer it showed
// before has left a glyph behind.
template <typename Session>
bool BoxShows(Session& session, const Box& box, const std::string& text) {
    const size_t blanks = text.size() < BOX_CELLS ? BOX_CELLS - text.size() : 0;
    return session.CellsMatchText(box.textRow, VALUE_COLUMN, text + std::string(blanks, ' '), BLACK,
                                  WHITE);
}

template <typename Session>
bool EventuallyShows(Session& session, const Box& box, const std::string& text) {
    return WaitFor([&] { return BoxShows(session, box, text); });
}

// The box is framed and empty, as a click on it leaves it.
template <typename Session>
bool SelectedAndEmpty(Session& session, const Box& box) {
    const Picture shown = session.Capture();
    return !shown.pixels.empty() && shown.At(FRAME_LEFT, box.y) == HIGHLIGHT_CYAN &&
           BoxShows(session, box, "");
}

// Selects the box with a click and types `text` into it, then waits until
// the box shows it. The keys wait for the click to have selected the box: a
// manager may hold a click back until it has handled it (to focus or raise
// the window) while keys pass it, and would send them to the box selected
// before. The program takes one key a pass, and a click it saw before the
// last key would send that key to the newly selected box.
template <typename Session>
::testing::AssertionResult TypeInto(Session& session, const Box& box, const std::string& text) {
    session.Click(BOX_X, box.y);
    if (!WaitFor([&] { return SelectedAndEmpty(session, box); })) {
        return ::testing::AssertionFailure() << "the click does not select the box";
    }
    session.TypeText(text);
    if (!EventuallyShows(session, box, text)) {
        return ::testing::AssertionFailure() << "the box does not show " << text;
    }
    return ::testing::AssertionSuccess();
}
