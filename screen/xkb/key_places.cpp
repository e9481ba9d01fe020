#include "key_places.h"

namespace {

// xkb numbers keys from the kernel's codes plus 8.
constexpr uint32_t XKB_KEYCODE_OFFSET = 8;

// The kernel numbers the letter keys row by row, from the left.
struct LetterRow {
    uint32_t firstKey;
    const char* letters;
};

constexpr LetterRow LETTER_ROWS[] = {{16, "qwertyuiop"}, {30, "asdfghjkl"}, {44, "zxcvbnm"}};

}  // namespace

char UsLetterOfKey(uint32_t keycode) {
    const uint32_t key = keycode - XKB_KEYCODE_OFFSET;
    for (const LetterRow& row : LETTER_ROWS) {
        for (uint32_t column = 0; row.letters[column] != '\0'; ++column) {
            if (row.firstKey + column == key) {
                return row.letters[column];
            }
        }
    }
    return 0;
}
