// The legacy title properties (WM_NAME, WM_ICON_NAME) as the program makes
// them, beside what Xlib makes of the same text in a UTF-8 locale, and read
// back as tools read them.
#include "screen/x11/legacy_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "child_process.h"
#include "x_session.h"
#include "xvfb.h"

// Last: their macros clash with much else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Xlib's conversions follow the locale's character set.
class Utf8Locale {
  public:
    // setlocale returns a pointer that a later setlocale call may invalidate, so the name is
    // copied into previous_ before the body switches the locale.
    Utf8Locale() : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    // Runs on every return from a function that holds one, so the tests that follow see the locale
    // they had before.
    ~Utf8Locale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
    // A copy would restore the locale a second time, possibly after another change to it.
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

  private:
    std::string previous_;
};

struct TextProperty {
    std::string type;
    std::string bytes;

    // EXPECT_EQ compares through this: the same bytes under another type count as a different
    // property.
    bool operator==(const TextProperty& other) const {
        return type == other.type && bytes == other.bytes;
    }
};

void PrintTo(const TextProperty& property, std::ostream* stream) {
    *stream << property.type << ":";
    // Where char is signed, the byte E9 would widen to ffffffe9; the mask keeps it e9. Going back
    // to std::dec leaves the stream as gtest expects it for later numbers.
    for (const char byte : property.bytes) {
        *stream << " " << std::hex << (static_cast<unsigned>(byte) & 0xFF) << std::dec;
    }
}

// Gives an empty type and no bytes if the conversion fails; that never equals ProgramProperty's
// result, whose type is always set.
TextProperty XlibProperty(Display* display, const std::string& utf8) {
    Utf8Locale locale;
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty property = {};
    TextProperty made;
    // Success is zero. A positive result counts characters that could not be converted, so text
    // converted only in part is refused too.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) == Success) {
        char* type = XGetAtomName(display, property.encoding);
        made = {type, std::string(reinterpret_cast<const char*>(property.value), property.nitems)};
        XFree(type);
    }
    XFree(property.value);
    return made;
}

// Spells the flag as the name of the property's type, to compare with the atom name XlibProperty
// reads.
TextProperty ProgramProperty(const std::string& utf8) {
    const x11::LegacyText text = x11::EncodeLegacyText(utf8);
    return {text.compound ? "COMPOUND_TEXT" : "STRING", text.bytes};
}

// The text a tool in a UTF-8 locale reads from the property.
std::string Decoded(Display* display, const TextProperty& made) {
    Utf8Locale locale;
    XTextProperty property = {};
    // The property borrows the bytes of `made` without copying them; the cast is there only
    // because the field is not const.
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(made.bytes.data()));
    property.nitems = made.bytes.size();
    // With 8-bit items, nitems is a count of bytes.
    property.format = 8;
    property.encoding = XInternAtom(display, made.type.c_str(), False);
    char** list = nullptr;
    int count = 0;
    std::string text;
    // A failed or partial conversion, or a count other than one, leaves the text empty.
    if (XmbTextPropertyToTextList(display, &property, &list, &count) == Success && count == 1) {
        text = list[0];
    }
    if (list != nullptr) {
        XFreeStringList(list);
    }
    return text;
}

// The title's apostrophe is U+2019, outside Latin-1, so STRING cannot hold it and COMPOUND_TEXT is
// expected.
TEST(LegacyTitle, IsWhatXlibMakesOfTheTitle) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    Display* display = XOpenDisplay(session.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    const TextProperty xlib = XlibProperty(display, "Oru\xE2\x80\x99s Kestrum");
    XCloseDisplay(display);
    EXPECT_EQ(xlib.type, "COMPOUND_TEXT");
    for (const char* name : {"WM_NAME", "WM_ICON_NAME"}) {
        TextProperty title;
        // The call also fills in title.type, so the comparison below covers both type and bytes.
        title.bytes = session.PropertyBytes(name, title.type);
        EXPECT_EQ(title, xlib) << name;
    }
}

struct TextCase {
    const char* name;
    const char* utf8;
    // Xlib picks other sets for some characters (Latin-2 for S with caron,
    // CJK sets for the ellipsis): the text reads the same either way.
    bool xlibBytes;
};

void PrintTo(const TextCase& text, std::ostream* stream) {
    *stream << text.name;
}

// Needs a bare server and a connection, not the program: the encoder is called directly, and Xlib
// needs the display for its atoms.
class LegacyTextTest : public ::testing::TestWithParam<TextCase> {
  protected:
    // A failed ASSERT here skips the test body but not TearDown, which is why display_ starts null
    // and is tested there.
    void SetUp() override {
        std::string displayName;
        ASSERT_TRUE(StartXvfb(server_, {}, displayName));
        display_ = XOpenDisplay(displayName.c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    ChildProcess server_;
    Display* display_ = nullptr;
};

TEST_P(LegacyTextTest, ReadsAsTheTextItWasMadeOf) {
    const TextCase& text = GetParam();
    const TextProperty made = ProgramProperty(text.utf8);
    EXPECT_EQ(Decoded(display_, made), text.utf8);
    if (text.xlibBytes) {
        EXPECT_EQ(made, XlibProperty(display_, text.utf8));
    }
}

// The pieces of QuotesThenLatin1Again are separate literals because a hex escape takes every hex
// digit after it: \x98 followed by a would read as \x98a.
INSTANTIATE_TEST_SUITE_P(
    Texts, LegacyTextTest,
    ::testing::Values(TextCase{"Ascii", "Kestrum 1.0", true},
                      TextCase{"Latin1", "Caf\xC3\xA9 \xC3\x97 \xC2\xA0\xC3\xBF", true},
                      TextCase{"QuotesThenLatin1Again",
                               "\xE2\x80\x98"
                               "a\xE2\x80\x99 \xC3\xA9",
                               true},
                      TextCase{"OtherCharactersBetweenLatin1",
                               "\xC3\xA9\xE2\x80\xA6\xE2\x82\xAC\xC3\xA9", false},
                      TextCase{"OtherCharactersBetweenQuotes",
                               "\xE2\x80\x99\xC5\xA0\xE2\x80\x99\xE2\x84\xA2", false},
                      TextCase{"Empty", "", true}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

}  // namespace
