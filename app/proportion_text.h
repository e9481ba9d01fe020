// Sizes and ratios read from text, as a paste carries them: "1920x1080",
// "16:9", "2.39 : 1".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Without the white space around it.
std::string Trimmed(const std::string& text);

// A number read from text: its digits as one integer, point left out, and
// how many of them follow the point.
struct PastedNumber {
    uint64_t digits = 0;
    int decimals = 0;
    bool hasPoint = false;
};

// Reads digits, optionally a point and more digits, from `at`; gives the
// length read, 0 where no number starts or it has too many digits.
size_t ReadNumber(const std::string& text, size_t at, PastedNumber& number);

// What a size or a ratio sets. A ratio leaves the sizes to follow.
struct PastedProportion {
    uint64_t ratioWidth = 0;
    uint64_t ratioHeight = 0;
    bool isSize = false;
    // The two numbers as whole numbers, before any reduction: a size's, or a
    // ratio's as it stands.
    uint64_t width = 0;
    uint64_t height = 0;
};

// Two whole numbers are a size, unless they go into a ratio box, which
// takes them as they stand; numbers with a decimal point are a ratio
// wherever they go, and a single one going into a ratio box is that number
// to 1. A size and a decimal ratio are reduced to lowest terms. False for
// any other text; a proportion whose numbers are too long to hold comes
// back as zeros, which no box takes.
bool ReadProportion(const std::string& text, bool intoRatioBox, PastedProportion& proportion);
