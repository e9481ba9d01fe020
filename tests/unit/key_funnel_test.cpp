// What every window system's key presses give, read back as the program
// polls them from the memory window.
#include "screen/key_funnel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/polled_keys.h"

namespace {

constexpr uint32_t DEAD_ACUTE = 0xFE51;
constexpr uint32_t CYRILLIC_ES = 0x6D3;  // on the key that gives c on a US layout
constexpr uint32_t CYRILLIC_SHA = 0x6DB;
constexpr uint32_t CYRILLIC_IO = 0x6A3;
constexpr uint32_t GREEK_PSI = 0x7F8;
constexpr uint32_t KEYPAD_8 = 0xFFB8;
constexpr uint32_t AT_SIGN = 0x40;

const SymbolCharacter NO_CHARACTER_DEAD_ACUTE = {DEAD_ACUTE, 0};

SymbolCharacter Ascii(char character) {
    return {static_cast<uint32_t>(character), static_cast<char32_t>(character)};
}

// One press: the key's first-level symbols in each group, the group in
// effect, what it types, and the modifiers.
struct Press {
    std::vector<SymbolCharacter> groups;
    int activeGroup = 0;
    SymbolCharacter typed;
    KeyModifiers modifiers;
    char usLetter = 0;
    bool repeat = false;
};

KeyModifiers Control() {
    KeyModifiers modifiers;
    modifiers.control = true;
    return modifiers;
}

KeyModifiers Alt() {
    KeyModifiers modifiers;
    modifiers.alt = true;
    return modifiers;
}

KeyModifiers ControlAlt() {
    KeyModifiers modifiers;
    modifiers.control = true;
    modifiers.alt = true;
    return modifiers;
}

KeyModifiers NumLock(bool shift) {
    KeyModifiers modifiers;
    modifiers.numLock = true;
    modifiers.shift = shift;
    return modifiers;
}

Press Typing(char character) {
    return {{Ascii(character)}, 0, Ascii(character), {}};
}

Press DeadAcute() {
    return {{NO_CHARACTER_DEAD_ACUTE}, 0, NO_CHARACTER_DEAD_ACUTE, {}};
}

Press WithControl(char character) {
    return {{Ascii(character)}, 0, Ascii(character), Control()};
}

const SymbolCharacter ES = {CYRILLIC_ES, U'\u0441'};
const SymbolCharacter RETURN = {key_symbol::RETURN, 0};

// Dead acute and e give e acute; dead acute and any other key end the
// sequence in nothing.
class DeadAcuteComposer final : public KeyComposer {
  public:
    ComposeStep Feed(uint32_t symbol, std::string& text) override {
        if (symbol == DEAD_ACUTE) {
            pending_ = true;
            return ComposeStep::Swallowed;
        }
        if (!pending_) {
            return ComposeStep::TypesItself;
        }
        pending_ = false;
        if (symbol != 'e') {
            return ComposeStep::Swallowed;
        }
        text = "\xC3\xA9";
        return ComposeStep::Composed;
    }
    void Reset() override { pending_ = false; }

  private:
    bool pending_ = false;
};

struct FunnelCase {
    const char* name;
    std::vector<Press> presses;
    std::vector<std::string> keyStrings;  // decimal bytes, a key string each
    int fullScreenSwitches = 0;
};

const FunnelCase FUNNEL_CASES[] = {
    {"layout ru,us with Russian active: Ctrl + the C key copies",
     {{{ES, Ascii('c')}, 0, ES, Control()}},
     {"3"}},
    {"layout us,ru with Russian active: Ctrl + the C key copies",
     {{{Ascii('c'), ES}, 1, ES, Control()}},
     {"3"}},
    {"layout ru alone: Ctrl + the C key reads the key's US letter",
     {{{ES}, 0, ES, Control(), 'c'}},
     {"3"}},
    {"Greek: the first Latin group's letter",
     {{{Ascii('c'), {GREEK_PSI, U'\u03C8'}}, 1, {GREEK_PSI, U'\u03C8'}, Control()}},
     {"3"}},
    {"the first group with a letter wins over a later one and the US letter",
     {{{{CYRILLIC_SHA, U'\u0448'}, Ascii('i'), Ascii('c')},
       0,
       {CYRILLIC_SHA, U'\u0448'},
       Control(),
       'q'}},
     {"9"}},
    {"a letter in capitals is taken small", {{{ES, Ascii('C')}, 0, ES, Control()}}, {"3"}},
    {"a symbol on the key is no letter, and no US letter: nothing",
     {{{Ascii('`'), {CYRILLIC_IO, U'\u0451'}}, 1, {CYRILLIC_IO, U'\u0451'}, Control()}},
     {}},
    {"a Latin letter beyond a to z stays, and means nothing with Ctrl",
     {{{{0x2B9, U'\u0131'}, Ascii('i')}, 0, {0x2B9, U'\u0131'}, Control(), 'i'}},
     {}},
    {"layout de: dead acute, Ctrl+1, e types e",
     {DeadAcute(), WithControl('1'), Typing('e')},
     {"101"}},
    {"dead acute, e: e acute", {DeadAcute(), Typing('e')}, {"130"}},
    {"dead acute, Enter: Enter, then e types e",
     {DeadAcute(), {{RETURN}, 0, RETURN, {}}, Typing('e')},
     {"13", "101"}},
    {"dead acute, Ctrl+C: copy, then e types e",
     {DeadAcute(), WithControl('c'), Typing('e')},
     {"3", "101"}},
    {"dead acute, Ctrl+minus: nothing, then e types e",
     {DeadAcute(), WithControl('-'), Typing('e')},
     {"101"}},
    {"dead acute, Alt+Enter: full screen, then e types e",
     {DeadAcute(), {{RETURN}, 0, RETURN, Alt()}, Typing('e')},
     {"101"},
     1},
    {"dead acute, q: the sequence ends in nothing", {DeadAcute(), Typing('q')}, {}},
    {"Ctrl with a digit, a symbol, a letter",
     {WithControl('1'), WithControl('#'), WithControl('a')},
     {"1"}},
    {"Ctrl+Alt, as AltGr is sent, types what the key types",
     {{{Ascii('q')}, 0, {AT_SIGN, U'@'}, ControlAlt()}},
     {"64"}},
    {"a repeated letter types again",
     {Typing('7'), {{Ascii('7')}, 0, Ascii('7'), {}, 0, true}},
     {"55", "55"}},
    {"Alt+Enter held switches once",
     {{{RETURN}, 0, RETURN, Alt()}, {{RETURN}, 0, RETURN, Alt(), 0, true}},
     {},
     1},
    {"keypad 8 without Num Lock moves up",
     {{{{key_symbol::KEYPAD_UP, 0}}, 0, {key_symbol::KEYPAD_UP, 0}, {}}},
     {"255 72"}},
    {"keypad 8 with Num Lock types 8",
     {{{{key_symbol::KEYPAD_UP, 0}}, 0, {KEYPAD_8, U'8'}, NumLock(false)}},
     {"56"}},
    {"keypad 8 with Num Lock and Shift moves up",
     {{{{key_symbol::KEYPAD_UP, 0}}, 0, {key_symbol::KEYPAD_UP, 0}, NumLock(true)}},
     {"255 72"}},
};

class KeyFunnel : public PolledKeysTest {
  protected:
    static PressedKey Reported(const Press& press, unsigned long stamp = 0) {
        PressedKey reported;
        for (const SymbolCharacter& group : press.groups) {
            reported.groups[reported.groupCount++] = group;
        }
        reported.activeGroup = press.activeGroup;
        reported.typed = press.typed;
        reported.modifiers = press.modifiers;
        reported.usLetter = press.usLetter;
        reported.repeat = press.repeat;
        reported.stamp = stamp;
        return reported;
    }
};

TEST_F(KeyFunnel, EachPressGivesWhatItMeans) {
    for (const FunnelCase& sequence : FUNNEL_CASES) {
        DeadAcuteComposer composer;
        int switches = 0;
        for (const Press& press : sequence.presses) {
            if (FeedKeyPress(*MemoryWindow().window, Reported(press), &composer) ==
                KeyAction::ToggleFullScreen) {
                ++switches;
            }
        }
        EXPECT_EQ(Polled(), sequence.keyStrings) << sequence.name;
        EXPECT_EQ(switches, sequence.fullScreenSwitches) << sequence.name;
    }
}

// Where the window system composes, the funnel types what the key types.
TEST_F(KeyFunnel, WithoutAComposerTheTypedCharacterIsTyped) {
    FeedKeyPress(*MemoryWindow().window, Reported({{Ascii('e')}, 0, {0xE9, U'\u00E9'}, {}}),
                 nullptr);
    EXPECT_EQ(DecimalBytes(PollKey()), "130");
}

// The clipboard is asked for as of the key that asked: its stamp goes with
// the request and the copy, not that of a later key.
TEST_F(KeyFunnel, TheKeysStampGoesWithTheClipboardRequests) {
    FeedKeyPress(*MemoryWindow().window, Reported(WithControl('v'), 4321), nullptr);
    FeedKeyPress(*MemoryWindow().window, Reported(Typing('1'), 4400), nullptr);
    EXPECT_EQ(PollKey(), "\x16");
    RequestClipboard();
    EXPECT_EQ(MemoryWindow().clipboardStamp, 4321u);
    EXPECT_EQ(PollKey(), "1");
    PollKey();
    WriteClipboard("1x1");
    EXPECT_EQ(MemoryWindow().clipboardStamp, 0u) << "a poll that found no key has no stamp";
}

// A reader hears every press, those that type nothing here too, as the
// symbol it gives with the modifiers held; past the ring's size the oldest
// are written over.
TEST_F(KeyFunnel, EveryPressIsHeard) {
    const HeardKeys& heard = MemoryWindow().window->heard;
    const unsigned long before = heard.count;
    const auto nth = [&](unsigned long n) { return heard.keys[(before + n) % HEARD_KEY_LIMIT]; };
    DeadAcuteComposer composer;
    const Press presses[] = {
        DeadAcute(),
        Typing('e'),
        WithControl('1'),
        {{{key_symbol::KEYPAD_UP, 0}}, 0, {key_symbol::KEYPAD_UP, 0}, NumLock(true)}};
    for (const Press& press : presses) {
        FeedKeyPress(*MemoryWindow().window, Reported(press), &composer);
    }
    ASSERT_EQ(heard.count - before, 4u);
    EXPECT_EQ(nth(0).symbol, DeadAcute().typed.symbol);
    EXPECT_EQ(nth(1).character, U'e');
    EXPECT_EQ(nth(2).symbol, static_cast<uint32_t>('1'));
    EXPECT_EQ(nth(2).modifiers, HEARD_CONTROL);
    EXPECT_EQ(nth(3).symbol, key_symbol::KEYPAD_UP);
    EXPECT_EQ(nth(3).modifiers, HEARD_SHIFT | HEARD_NUM_LOCK);
    for (int i = 4; i <= HEARD_KEY_LIMIT; ++i) {
        FeedKeyPress(*MemoryWindow().window, Reported(Typing('7')), &composer);
    }
    EXPECT_EQ(nth(0).character, U'7') << "the oldest written over";
    EXPECT_EQ(nth(1).character, U'e');
}

}  // namespace
