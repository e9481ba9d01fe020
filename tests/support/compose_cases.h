// Dead keys and the Compose key as a test presses them on any window system,
// and the key strings an input echo must poll for each, in the en_US.UTF-8
// locale's sequences: what code page 437 lacks types nothing.
#pragma once

#include <sstream>
#include <string>
#include <vector>

struct KeyboardLayout {
    const char* layout;
    const char* options;  // empty: none
};

constexpr KeyboardLayout GERMAN = {"de", ""};
constexpr KeyboardLayout COMPOSE_ON_RIGHT_ALT = {"us", "compose:ralt"};

// xkb keycodes (the kernel's plus 8), which stay whatever the layout puts on
// the keys; named by what they type on a US keyboard.
constexpr unsigned KEY_GRAVE = 49;  // dead circumflex on a German keyboard
constexpr unsigned KEY_1 = 10;
constexpr unsigned KEY_2 = 11;
constexpr unsigned KEY_EQUAL = 21;  // dead acute on a German keyboard
constexpr unsigned KEY_ESCAPE = 9;
constexpr unsigned KEY_Q = 24;
constexpr unsigned KEY_A = 38;
constexpr unsigned KEY_E = 26;
constexpr unsigned KEY_C = 54;
constexpr unsigned KEY_RIGHT_ALT = 108;  // the Compose key with compose:ralt

struct KeyPress {
    unsigned keycode;
    bool shift = false;
    bool control = false;
};

struct ComposeCase {
    const char* name;
    KeyboardLayout keyboard;
    std::vector<KeyPress> presses;
    std::vector<std::string> keyStrings;  // decimal bytes, a key string each
};

inline const ComposeCase COMPOSE_CASES[] = {
    {"dead circumflex, 2: superscript two", GERMAN, {{KEY_GRAVE}, {KEY_2}}, {"253"}},
    {"dead acute, e: e acute", GERMAN, {{KEY_EQUAL}, {KEY_E}}, {"130"}},
    {"Shift and dead acute give dead grave; a: a grave",
     GERMAN,
     {{KEY_EQUAL, true}, {KEY_A}},
     {"133"}},
    {"dead circumflex twice: a circumflex", GERMAN, {{KEY_GRAVE}, {KEY_GRAVE}}, {"94"}},
    {"Compose, 1, 2: one half", COMPOSE_ON_RIGHT_ALT, {{KEY_RIGHT_ALT}, {KEY_1}, {KEY_2}}, {"171"}},
    {"dead acute, c: c acute, missing from code page 437", GERMAN, {{KEY_EQUAL}, {KEY_C}}, {}},
    {"Compose, e, =: euro sign, missing too",
     COMPOSE_ON_RIGHT_ALT,
     {{KEY_RIGHT_ALT}, {KEY_E}, {KEY_EQUAL}},
     {}},
    {"dead circumflex, q: no sequence, nothing typed", GERMAN, {{KEY_GRAVE}, {KEY_Q}}, {}},
    {"Escape ends the sequence and the next key types itself",
     GERMAN,
     {{KEY_GRAVE}, {KEY_ESCAPE}, {KEY_2}},
     {"27", "50"}},
    {"Ctrl+1, a key of no meaning, ends the sequence too: e types itself",
     GERMAN,
     {{KEY_EQUAL}, {KEY_1, false, true}, {KEY_E}},
     {"101"}},
};

// The lines of one kind ("key" or "mouse") an input echo wrote, without the
// kind, and without the carriage return of a Windows build's lines.
inline std::vector<std::string> EchoedLines(const std::string& output, const std::string& kind) {
    std::istringstream lines(output);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind(kind + " ", 0) == 0) {
            found.push_back(line.substr(kind.size() + 1));
        }
    }
    return found;
}
