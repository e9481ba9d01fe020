#include "answer.h"

#include "calculator.h"
#include "numbers.h"
#include "proportion_text.h"

namespace {

constexpr uint64_t TEN_THOUSAND = 10000;

bool IsSize(uint64_t number) {
    return number >= 1 && number <= static_cast<uint64_t>(LARGEST_SIZE);
}

// Both numbers, as the text gives them in whole numbers, must be sizes, so
// that the ratio made of them is one too.
bool TakeProportion(const std::string& text, bool asRatioBox) {
    PastedProportion proportion;
    if (!ReadProportion(Trimmed(text), asRatioBox, proportion) || !IsSize(proportion.width) ||
        !IsSize(proportion.height)) {
        return false;
    }
    ratioW = static_cast<int32_t>(proportion.ratioWidth);
    ratioH = static_cast<int32_t>(proportion.ratioHeight);
    return true;
}

// `quotient` and `remainder` of a division by `divisor`, to the nearest
// whole number with halves to even.
uint64_t RoundedQuotient(uint64_t quotient, uint64_t remainder, uint64_t divisor) {
    const uint64_t twice = 2 * remainder;
    return (twice > divisor || (twice == divisor && quotient % 2 == 1)) ? quotient + 1 : quotient;
}

}  // namespace

bool ReadRatio(const std::string& text) {
    return TakeProportion(text, true);
}

bool ReadReducedRatio(const std::string& text) {
    return TakeProportion(text, false);
}

bool ReadWholeNumber(const std::string& text, int32_t& number) {
    const std::string trimmed = Trimmed(text);
    PastedNumber read;
    if (trimmed.empty() || ReadNumber(trimmed, 0, read) != trimmed.size() || read.hasPoint ||
        !IsSize(read.digits)) {
        return false;
    }
    number = static_cast<int32_t>(read.digits);
    return true;
}

SideRange ComputeOtherSide(int32_t multiple) {
    int32_t& side = activeField == FIELD_HEIGHT ? widthValue : heightValue;
    if (activeField == FIELD_HEIGHT) {
        ComputeWidth();
    } else {
        ComputeHeight();
    }
    // Out of range comes back as the least 32-bit number.
    if (side < 0) {
        return SideRange::BeyondLargest;
    }
    const auto step = static_cast<uint64_t>(multiple);
    const uint64_t rounded = RoundedQuotient(static_cast<uint64_t>(side) / step,
                                             static_cast<uint64_t>(side) % step, step) *
                             step;
    if (rounded < 1) {
        return SideRange::BelowOne;
    }
    if (rounded > static_cast<uint64_t>(LARGEST_SIZE)) {
        return SideRange::BeyondLargest;
    }
    side = static_cast<int32_t>(rounded);
    return SideRange::Within;
}

std::string RatioText() {
    const auto width = static_cast<uint64_t>(ratioW);
    const auto height = static_cast<uint64_t>(ratioH);
    const uint64_t scaled = width * TEN_THOUSAND;
    const uint64_t quotient = RoundedQuotient(scaled / height, scaled % height, height);
    const std::string places = std::to_string(quotient % TEN_THOUSAND);
    return FormatInt(ratioW) + ":" + FormatInt(ratioH) + " " +
           std::to_string(quotient / TEN_THOUSAND) + "." + std::string(4 - places.size(), '0') +
           places;
}
