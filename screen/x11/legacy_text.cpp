#include "screen/x11/legacy_text.h"

#include "screen/codepage.h"

namespace x11 {

namespace {

// Compound text starts with ASCII on the left half and Latin-1's right half
// on the right one; an escape puts another set of 96 characters on the right.
constexpr char LATIN1_RIGHT_HALF = 'A';
constexpr char GREEK_RIGHT_HALF = 'F';
constexpr const char* RIGHT_HALF_ESCAPE = "\x1B-";
constexpr const char* UTF8_SEGMENT_START = "\x1B%G";
constexpr const char* UTF8_SEGMENT_END = "\x1B%@";

constexpr char32_t LEFT_SINGLE_QUOTATION_MARK = 0x2018;
constexpr char32_t RIGHT_SINGLE_QUOTATION_MARK = 0x2019;
constexpr unsigned char GREEK_LEFT_SINGLE_QUOTATION_MARK = 0xA1;

// The right half that holds `c`, and its byte there; false where neither does.
bool RightHalfByte(char32_t c, char& half, unsigned char& byte) {
    if (c >= 0xA0 && c <= 0xFF) {
        half = LATIN1_RIGHT_HALF;
        byte = static_cast<unsigned char>(c);
        return true;
    }
    if (c == LEFT_SINGLE_QUOTATION_MARK || c == RIGHT_SINGLE_QUOTATION_MARK) {
        half = GREEK_RIGHT_HALF;
        byte = static_cast<unsigned char>(GREEK_LEFT_SINGLE_QUOTATION_MARK +
                                          (c - LEFT_SINGLE_QUOTATION_MARK));
        return true;
    }
    return false;
}

}  // namespace

LegacyText EncodeLegacyText(const std::string& utf8) {
    LegacyText text;
    char rightHalf = LATIN1_RIGHT_HALF;
    bool inUtf8Segment = false;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        char half = 0;
        unsigned char byte = 0;
        const bool inHalves = c < 0xA0 || RightHalfByte(c, half, byte);
        if (inHalves && inUtf8Segment) {
            text.bytes += UTF8_SEGMENT_END;
            inUtf8Segment = false;
        }
        if (c < 0xA0) {
            text.bytes += static_cast<char>(c);
        } else if (inHalves) {
            if (half != rightHalf) {
                text.bytes += RIGHT_HALF_ESCAPE;
                text.bytes += half;
                rightHalf = half;
            }
            text.bytes += static_cast<char>(byte);
        } else {
            if (!inUtf8Segment) {
                text.bytes += UTF8_SEGMENT_START;
                inUtf8Segment = true;
            }
            AppendUtf8(text.bytes, c);
        }
        text.compound = text.compound || c > 0xFF;
    }
    if (inUtf8Segment) {
        text.bytes += UTF8_SEGMENT_END;
    }
    return text;
}

}  // namespace x11
