#include "proportion_text.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A number of this many digits no box could show, even reduced: refused
// before it could overflow.
constexpr uint64_t TOO_MANY_DIGITS = 1000000000000000000;  // 10^18

bool TimesTen(uint64_t& number) {
    if (number >= TOO_MANY_DIGITS / 10) {
        return false;
    }
    number *= 10;
    return true;
}

size_t SkipWhiteSpace(const std::string& text, size_t at) {
    while (at < text.size() && IsWhiteSpace(text[at])) {
        ++at;
    }
    return at;
}

// Reads "1920x1080", "16:9", "2.39 : 1" and the like: two numbers joined by
// x, X, ×, :, /, a comma or white space, with white space allowed around the
// joiner.
bool ReadPair(const std::string& utf8, PastedNumber& first, PastedNumber& second) {
    size_t at = ReadNumber(utf8, 0, first);
    if (at == 0) {
        return false;
    }
    const size_t spaceStart = at;
    at = SkipWhiteSpace(utf8, at);
    bool joined = at > spaceStart;
    static const char* const JOINERS[] = {"x", "X", "\xC3\x97", ":", "/", ","};
    for (const char* joiner : JOINERS) {
        const size_t length = std::char_traits<char>::length(joiner);
        if (utf8.compare(at, length, joiner) == 0) {
            at = SkipWhiteSpace(utf8, at + length);
            joined = true;
            break;
        }
    }
    const size_t secondLength = ReadNumber(utf8, at, second);
    return joined && secondLength != 0 && at + secondLength == utf8.size();
}

// Scales the number with fewer decimals by ten until both have as many, so
// that their quotient is that of the pasted ones.
bool ToSameScale(PastedNumber& first, PastedNumber& second) {
    PastedNumber& fewer = first.decimals < second.decimals ? first : second;
    const int decimals = std::max(first.decimals, second.decimals);
    for (; fewer.decimals < decimals; ++fewer.decimals) {
        if (!TimesTen(fewer.digits)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsWhiteSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

size_t ReadNumber(const std::string& text, size_t at, PastedNumber& number) {
    number = {};
    size_t end = at;
    for (; end < text.size(); ++end) {
        if (text[end] == '.' && !number.hasPoint && end > at && end + 1 < text.size() &&
            IsDigit(text[end + 1])) {
            number.hasPoint = true;
            continue;
        }
        if (!IsDigit(text[end])) {
            break;
        }
        if (!TimesTen(number.digits)) {
            return 0;
        }
        number.digits += static_cast<uint64_t>(text[end] - '0');
        if (number.hasPoint) {
            ++number.decimals;
        }
    }
    return end - at;
}

bool ReadProportion(const std::string& text, bool intoRatioBox, PastedProportion& proportion) {
    PastedNumber first;
    PastedNumber second;
    if (!ReadPair(text, first, second)) {
        if (!intoRatioBox || ReadNumber(text, 0, first) != text.size() || !first.hasPoint) {
            return false;
        }
        second = {1, 0, false};
    }
    const bool decimal = first.hasPoint || second.hasPoint;
    proportion.isSize = !decimal && !intoRatioBox;
    if (!ToSameScale(first, second)) {
        proportion = {};  // refused: no box can show either number
        return true;
    }
    proportion.width = first.digits;
    proportion.height = second.digits;
    const uint64_t divisor =
        (decimal || proportion.isSize) ? std::gcd(first.digits, second.digits) : 1;
    // A zero divides by nothing; whoever takes the proportion refuses it.
    proportion.ratioWidth = divisor == 0 ? 0 : first.digits / divisor;
    proportion.ratioHeight = divisor == 0 ? 0 : second.digits / divisor;
    return true;
}
