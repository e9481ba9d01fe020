#include "screen/wayland/text_types.h"

#include <gtest/gtest.h>

namespace {

TEST(SameMimeType, SpellingsOfOneTypeMatchAndOthersDoNot) {
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    const Case cases[] = {
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8", true},
        {"text/plain;charset=utf-8", "text/plain;charset=UTF-8", true},
        {"text/plain;charset=utf-8", "Text/Plain;Charset=Utf-8", true},
        {"text/plain;charset=utf-8", "text/plain; charset=utf-8", true},
        {"text/plain;charset=utf-8", "text/plain ; charset=\"UTF-8\"", true},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8;", true},
        {"text/plain;charset=utf-8;format=flowed", "text/plain;format=flowed;charset=utf-8", true},
        {"text/plain;charset=utf-8", "text/plain", false},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-16", false},
        {"text/plain;charset=utf-8", "text/plain;charset=utf8", false},
        {"text/plain;charset=utf-8", "text/html;charset=utf-8", false},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8;format=flowed", false},
        {"text/plain;format=flowed", "text/plain;format=Flowed", false},
        {"text/plain", "text/plain-x", false},
        {"text/plain", "text", false},
        {"text/plain", "text / plain", false},
        {"text/plain;charset", "text/plain;charset", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameMimeType(c.first, c.second), c.same) << c.first << " | " << c.second;
        EXPECT_EQ(SameMimeType(c.second, c.first), c.same) << c.second << " | " << c.first;
    }
}

TEST(FindTextType, MimeTypesByTheirRulesAndX11NamesExactly) {
    struct Case {
        const char* offered;
        const char* found;  // nullptr: none
    };
    const Case cases[] = {
        {"text/plain;charset=UTF-8", "text/plain;charset=utf-8"},
        {"TEXT/PLAIN", "text/plain"},
        {"UTF8_STRING", "UTF8_STRING"},
        {"TEXT", "TEXT"},
        {"STRING", "STRING"},
        {"text", nullptr},
        {"utf8_string", nullptr},
        {"text/html", nullptr},
        {"text/plain;charset=iso-8859-1", nullptr},
    };
    for (const Case& c : cases) {
        const int type = FindTextType(c.offered);
        if (c.found == nullptr) {
            EXPECT_EQ(type, NO_TEXT_TYPE) << c.offered;
        } else {
            ASSERT_LT(type, NO_TEXT_TYPE) << c.offered;
            EXPECT_STREQ(TEXT_TYPES[type].name, c.found) << c.offered;
        }
    }
}

TEST(IsValidUtf8, TakesWellFormedSequencesOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ASCII", "1920x1080", true},
        {"a multiplication sign",
         "1366\xC3\x97"
         "768",
         true},
        {"three bytes", "\xE2\x80\x99", true},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", true},
        {"Latin-1's multiplication sign",
         "1366\xD7"
         "768",
         false},
        {"a lone continuation byte", "\x97", false},
        {"cut short at the end", "1366\xC3", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"an overlong in three bytes", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"an overlong in four bytes", "\xF0\x80\x80\xAF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.what;
    }
}

}  // namespace
