#include "command_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "answer.h"
#include "calculator.h"
#include "screen/screen.h"

namespace {

constexpr int USAGE_ERROR = 2;
constexpr int OUTPUT_ERROR = 1;
constexpr int OUT_OF_RANGE = 1;
constexpr char SCALE_VARIABLE[] = "KESTRUM_SCALE";

constexpr char HELP[] =
    "Usage: kestrum [OPTION]...\n"
    "Keep a width and a height in a whole-number proportion: select a box\n"
    "(Width, Height, Ratio W, Ratio H) and type a number into it. Given a ratio\n"
    "and a side, or a size to reduce, it prints the answer instead and opens no\n"
    "window.\n"
    "\n"
    "Options:\n"
    "  --scale N        show each picture pixel as N by N screen pixels, N from 1 to 8\n"
    "  --ratio W:H      the ratio for --width or --height: 16:9, 2.39:1 or 2.39\n"
    "  --width N        print the size of this width as WIDTHxHEIGHT\n"
    "  --height N       print the size of this height as WIDTHxHEIGHT\n"
    "  --multiple N     round the side computed to the nearest multiple of N\n"
    "  --reduce WxH     print the ratio of a size in lowest terms and to four places\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Answers come on one line of standard output; a bad value ends with status 2,\n"
    "an answer beyond 1 to 2147483647 with status 1:\n"
    "    kestrum --ratio 16:9 --width 1280                    1280x720\n"
    "    kestrum --ratio 16:9 --height 1080                   1920x1080\n"
    "    kestrum --ratio 2.39:1 --width 3840 --multiple 16    3840x1600\n"
    "    kestrum --reduce 1366x768                            683:384 1.7786\n"
    "\n"
    "Keys:\n"
    "  Tab, Down, Enter     select the next box\n"
    "  Shift+Tab, Up        select the previous box\n"
    "  Escape               empty the selected box\n"
    "  Backspace            remove the last character\n"
    "  Ctrl+C               copy the width and height as WIDTHxHEIGHT\n"
    "  Ctrl+V               paste into the selected box\n"
    "  Alt+Enter            switch between the window and full screen\n"
    "  q, Q, Alt+F4         quit, as the window's close button does\n"
    "\n"
    "The keys that select keep every value: the box goes on showing its text,\n"
    "and the first character typed there replaces it. A left click on a box\n"
    "selects it and empties it.\n"
    "\n"
    "A ratio typed after the width recomputes the width from the rounded height.\n"
    "Ratio boxes take whole numbers: 2.39 typed is 2, 2.39:1 pasted is 239 : 100.\n"
    "A ratio box left untouched counts as 1: set the ratio first.\n"
    "\n"
    "Ctrl+V takes a size such as 1920x1080 (or 1920 x 1080, 1920:1080) into\n"
    "Width or Height, with the ratio in lowest terms (16 : 9); a ratio such as\n"
    "16:9 into Ratio W or Ratio H, setting both; and a decimal ratio such as\n"
    "2.39:1, or 2.39 alone into a ratio box, as whole numbers (239 : 100).\n"
    "A paste that would need more than five characters in a box changes nothing.\n"
    "\n"
    "Without --scale, the environment variable KESTRUM_SCALE gives the scale,\n"
    "then the desktop's own.\n";

constexpr char VERSION_LINE[] = "kestrum " KESTRUM_VERSION "\n";

enum class Option { Help, Version, Scale, Ratio, Width, Height, Multiple, Reduce, Count };

struct OptionName {
    const char* name;
    char shortName;  // '\0' where there is none
    Option option;
    const char* noun;  // what its value is called; nullptr where it takes none
};

constexpr OptionName OPTIONS[] = {
    {"help", 'h', Option::Help, nullptr},
    {"version", 'V', Option::Version, nullptr},
    {"scale", '\0', Option::Scale, "scale"},
    {"ratio", '\0', Option::Ratio, "ratio"},
    {"width", '\0', Option::Width, "width"},
    {"height", '\0', Option::Height, "height"},
    {"multiple", '\0', Option::Multiple, "multiple"},
    {"reduce", '\0', Option::Reduce, "size"},
};

[[noreturn]] void Answer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const std::string reason = std::strerror(errno);
        EndWithError("kestrum: cannot write to standard output: " + reason + "\n", OUTPUT_ERROR);
    }
    std::exit(0);
}

[[noreturn]] void Refuse(const std::string& line, int status = USAGE_ERROR) {
    EndWithError("kestrum: " + line + "\n", status);
}

// A mistake the help would have avoided points to it.
[[noreturn]] void RefuseWithHint(const std::string& line) {
    EndWithError("kestrum: " + line + "\nTry 'kestrum --help'.\n", USAGE_ERROR);
}

std::string ScaleRange() {
    return "a whole number from " + std::to_string(MIN_SCALE) + " to " + std::to_string(MAX_SCALE);
}

std::string ValueWanted(Option option) {
    const std::string twoNumbers = "two whole numbers from 1 to " + std::to_string(LARGEST_SIZE);
    switch (option) {
        case Option::Scale:
            return ScaleRange();
        case Option::Ratio:
            return twoNumbers +
                   ", such as 16:9, or numbers with a decimal point, such as 2.39:1 or 2.39";
        case Option::Reduce:
            return twoNumbers +
                   ", such as 1366x768, or numbers with a decimal point, such as 2.39:1";
        default:
            return "a whole number from 1 to " + std::to_string(LARGEST_SIZE);
    }
}

std::string FullName(Option option) {
    for (const OptionName& name : OPTIONS) {
        if (name.option == option) {
            return std::string("'--") + name.name + "'";
        }
    }
    return "";
}

// As in other GNU programs, a long option may be shortened to any prefix
// that names one option only; where it begins several, `ambiguity` lists
// them.
const OptionName* FindOption(const std::string& name, std::string& ambiguity) {
    const OptionName* found = nullptr;
    std::string begun;
    int matches = 0;
    for (const OptionName& option : OPTIONS) {
        if (!name.empty() && std::strncmp(option.name, name.c_str(), name.size()) == 0) {
            begun += (matches == 0 ? "" : " or ") + FullName(option.option);
            found = &option;
            ++matches;
        }
    }
    if (matches > 1) {
        ambiguity = begun;
    }
    return matches == 1 ? found : nullptr;
}

const OptionName* FindShortOption(char name) {
    for (const OptionName& option : OPTIONS) {
        if (option.shortName != '\0' && option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

// An unset or empty variable asks for nothing; a value that is no scale is
// set aside, for the window still opens without it.
int ScaleFromEnvironment() {
    const char* value = std::getenv(SCALE_VARIABLE);
    if (value == nullptr || *value == '\0') {
        return 0;
    }
    const int scale = ParseScale(value);
    if (scale == 0) {
        std::fprintf(stderr, "kestrum: ignoring %s='%s': the scale is %s\n", SCALE_VARIABLE, value,
                     ScaleRange().c_str());
    }
    return scale;
}

// What the options read so far set: the scale, and for an answer the
// calculator's values and the multiple.
struct Reading {
    bool given[static_cast<int>(Option::Count)] = {};
    int scale = 0;
    int32_t multiple = 1;
};

bool Given(const Reading& reading, Option option) {
    return reading.given[static_cast<int>(option)];
}

bool TakeValue(Option option, const std::string& value, Reading& reading) {
    switch (option) {
        case Option::Scale:
            reading.scale = ParseScale(value);
            return reading.scale != 0;
        case Option::Ratio:
            return ReadRatio(value);
        case Option::Width:
            return ReadWholeNumber(value, widthValue);
        case Option::Height:
            return ReadWholeNumber(value, heightValue);
        case Option::Multiple:
            return ReadWholeNumber(value, reading.multiple);
        case Option::Reduce:
            return ReadReducedRatio(value);
        default:
            return false;
    }
}

// A size needs a ratio and one side; a reduction stands alone.
void CheckAnswerOptions(const Reading& reading) {
    const auto together = [&](Option first, Option second) {
        if (Given(reading, first) && Given(reading, second)) {
            Refuse("options " + FullName(first) + " and " + FullName(second) +
                   " do not go together");
        }
    };
    for (const Option other : {Option::Ratio, Option::Width, Option::Height, Option::Multiple}) {
        together(Option::Reduce, other);
    }
    together(Option::Width, Option::Height);
    const bool side = Given(reading, Option::Width) || Given(reading, Option::Height);
    for (const Option needsSide : {Option::Ratio, Option::Multiple}) {
        if (Given(reading, needsSide) && !side) {
            Refuse("option " + FullName(needsSide) + " needs " + FullName(Option::Width) + " or " +
                   FullName(Option::Height));
        }
    }
    if (side && !Given(reading, Option::Ratio)) {
        Refuse("option " +
               FullName(Given(reading, Option::Width) ? Option::Width : Option::Height) +
               " needs " + FullName(Option::Ratio));
    }
}

// Answers on one line and ends the program, where the options asked for an
// answer; returns where they did not.
void AnswerIfAsked(const Reading& reading) {
    CheckAnswerOptions(reading);
    if (Given(reading, Option::Reduce)) {
        Answer(RatioText() + "\n");
    }
    if (!Given(reading, Option::Width) && !Given(reading, Option::Height)) {
        return;
    }
    activeField = Given(reading, Option::Height) ? FIELD_HEIGHT : FIELD_WIDTH;
    const std::string other = activeField == FIELD_HEIGHT ? "the width" : "the height";
    switch (ComputeOtherSide(reading.multiple)) {
        case SideRange::Within:
            Answer(DimensionsText() + "\n");
        case SideRange::BelowOne:
            Refuse(other + " comes to less than 1", OUT_OF_RANGE);
        case SideRange::BeyondLargest:
            Refuse(other + " comes to more than " + std::to_string(LARGEST_SIZE), OUT_OF_RANGE);
    }
}

}  // namespace

void ReadCommandLine(int argc, char** argv) {
    Reading reading;
    bool optionsEnded = false;
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            RefuseWithHint("unexpected argument '" + argument + "'");
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isShort = argument[1] != '-';
        const size_t equals = isShort ? std::string::npos : argument.find('=');
        std::string ambiguity;
        const OptionName* option =
            isShort ? (argument.size() == 2 ? FindShortOption(argument[1]) : nullptr)
                    : FindOption(argument.substr(2, equals - 2), ambiguity);
        if (option == nullptr) {
            RefuseWithHint(!ambiguity.empty()
                               ? "option '" + argument + "' is ambiguous: it may be " + ambiguity
                               : "unrecognized option '" + argument + "'");
        }
        const std::string fullName = FullName(option->option);
        if (option->noun == nullptr) {
            if (equals != std::string::npos) {
                RefuseWithHint("option " + fullName + " takes no value");
            }
            Answer(option->option == Option::Help ? HELP : VERSION_LINE);
        }
        const char* value = nullptr;
        if (equals != std::string::npos) {
            value = argv[at] + equals + 1;
        } else if (at + 1 < argc) {
            value = argv[++at];
        } else {
            Refuse("option " + fullName + " needs a value, " + ValueWanted(option->option));
        }
        if (!TakeValue(option->option, value, reading)) {
            Refuse("invalid " + std::string(option->noun) + " '" + value + "': it must be " +
                   ValueWanted(option->option));
        }
        reading.given[static_cast<int>(option->option)] = true;
    }
    AnswerIfAsked(reading);
    SetWindowScale(reading.scale != 0 ? reading.scale : ScaleFromEnvironment());
}
