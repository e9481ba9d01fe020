#include "screen/codepage.h"

#include <gtest/gtest.h>

namespace {

struct Conversion {
    const char* utf8;
    std::string codePage437;
};

TEST(CodePage437, ReadsUtf8) {
    const Conversion cases[] = {
        {"1920", "1920"},
        {"\t\r\x7F", "\t\r\x7F"},          // ASCII controls stay themselves
        {"\xC3\xA9", "\x82"},              // é
        {"\xC3\xBC\xC3\x84", "\x81\x8E"},  // ü Ä
        {"\xE2\x94\x80", "\xC4"},          // ─
        {"\xE2\x98\xBA", "\x01"},          // ☺
        {"\xE2\x8C\x82", "\x7F"},          // ⌂
        {"\xC2\xA0", "\xFF"},              // no-break space
        {"\xCE\xB1\xC3\x9F", "\xE0\xE1"},  // α ß
        {"\xE2\x82\xAC"
         "5",
         "5"},             // € is not in the code page
        {"\xC3\x97", ""},  // × neither
        {"\xF0\x9F\x98\x80"
         "7",
         "7"},  // nor any emoji
        {"\xC3"
         "8",
         "8"},  // a truncated sequence
        {"\xC0\xB1"
         "2",
         "2"},  // an overlong '1'
        {"\xED\xA0\x80"
         "3",
         "3"},  // a surrogate
        {"\xFF"
         "4",
         "4"},
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(Utf8ToCodePage437(c.utf8), c.codePage437) << c.utf8;
    }
}

struct WholeConversion {
    std::string utf8;
    bool whole;
    std::string codePage437;  // when whole
};

TEST(CodePage437, AWholeConversionFailsWhereACharacterWouldBeDropped) {
    const WholeConversion cases[] = {
        {"1920", true, "1920"},
        {"", true, ""},
        {std::string("7\0", 2), true, std::string("7\0", 2)},  // NUL is ASCII; the caller decides
        {"\xC3\xA9"
         "5",
         true,
         "\x82"
         "5"},
        {"\xE2\x99\xA5", true, "\x03"},  // ♥
        {"\xE2\x88\x92"
         "12",
         false, ""},  // − minus sign
        {"2\xE2\x81\x84"
         "3",
         false, ""},  // ⁄ fraction slash
        {"\xE2\x82\xAC"
         "1920",
         false, ""},                        // €
        {"19\xF0\x9F\x98\x80", false, ""},  // an emoji
        {"\xEF\xBF\xBD", false, ""},        // the replacement character
        {"\xFF\xFE"
         "19\xC0\xAF"
         "20",
         false, ""},                  // stray bytes and an overlong '/'
        {"12\xC3", false, ""},        // a truncated sequence
        {"\xED\xA0\x80", false, ""},  // a surrogate
        {"\x80"
         "5",
         false, ""},  // a lone continuation byte
    };
    for (const WholeConversion& c : cases) {
        std::string converted = "unset";
        EXPECT_EQ(Utf8ToCodePage437Whole(c.utf8, converted), c.whole) << c.utf8;
        if (c.whole) {
            EXPECT_EQ(converted, c.codePage437) << c.utf8;
        }
    }
}

TEST(CodePage437, EveryGraphicCharacterRoundTrips) {
    for (int code = 1; code < 256; ++code) {
        const std::string byte(1, static_cast<char>(code));
        EXPECT_EQ(Utf8ToCodePage437(CodePage437ToUtf8(byte)), byte) << code;
    }
}

TEST(Windows1252, TitleBecomesUtf8) {
    EXPECT_EQ(Windows1252ToUtf8("Oru\x92s Kestrum"), "Oru\xE2\x80\x99s Kestrum");
    EXPECT_EQ(Windows1252ToUtf8("\x80\xE9\xFF"), "\xE2\x82\xAC\xC3\xA9\xC3\xBF");
    EXPECT_EQ(Windows1252ToUtf8(std::string("a\x81\x00"
                                            "b",
                                            4)),
              "ab");
}

}  // namespace
