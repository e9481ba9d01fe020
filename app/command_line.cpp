/*
 * Turns the argument list into one window scale, or ends the process. ReadCommandLine walks the
 * arguments from left to right and looks each one up in a small option table, by unique prefix for
 * long names and by exact letter for short ones. Help and version print and exit at once, so
 * arguments after them are not examined. Scale 0 means throughout that none has been given, and
 * only then is the environment consulted. The helpers that print an answer or an error do not
 * return, and the code after their calls relies on that.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/screen.h"

namespace {

constexpr int USAGE_ERROR = 2;
constexpr int OUTPUT_ERROR = 1;
constexpr char SCALE_VARIABLE[] = "KESTRUM_SCALE";

constexpr char HELP[] =
    "Usage: kestrum [OPTION]...\n"
    "Keep a width and a height in a whole-number proportion: select a box\n"
    "(Width, Height, Ratio W, Ratio H) and type a number into it.\n"
    "\n"
    "Options:\n"
    "  --scale N        show each picture pixel as N by N screen pixels, N from 1 to 8\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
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
    "Ctrl+V takes a size such as 1920x1080 (or 1920 x 1080, 1920:1080) into\n"
    "Width or Height, with the ratio in lowest terms (16 : 9); a ratio such as\n"
    "16:9 into Ratio W or Ratio H, setting both; and a decimal ratio such as\n"
    "2.39:1, or 2.39 alone into a ratio box, as whole numbers (239 : 100).\n"
    "A paste that would need more than five characters in a box changes nothing.\n"
    "\n"
    "Without --scale, the environment variable KESTRUM_SCALE gives the scale,\n"
    "then the desktop's own.\n";

constexpr char VERSION_LINE[] = "kestrum " KESTRUM_VERSION "\n";

enum class Option { Help, Version, Scale };

struct OptionName {
    const char* name;
    char shortName;  // '\0' where there is none
    Option option;
};

constexpr OptionName OPTIONS[] = {
    {"help", 'h', Option::Help},
    {"version", 'V', Option::Version},
    {"scale", '\0', Option::Scale},
};

[[noreturn]] void Answer(const char* text) {
    std::fputs(text, stdout);
    // Output is usually buffered, so a full disk or closed pipe may show up only at the flush;
    // ferror also catches a failure that fputs met earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrum: cannot write to standard output: %s\n",
                     std::strerror(errno));
        std::exit(OUTPUT_ERROR);
    }
    std::exit(0);
}

[[noreturn]] void Refuse(const std::string& line) {
    std::fprintf(stderr, "kestrum: %s\n", line.c_str());
    std::exit(USAGE_ERROR);
}

// A mistake the help would have avoided points to it.
[[noreturn]] void RefuseWithHint(const std::string& line) {
    std::fprintf(stderr, "kestrum: %s\nTry 'kestrum --help'.\n", line.c_str());
    std::exit(USAGE_ERROR);
}

std::string ScaleRange() {
    return "a whole number from " + std::to_string(MIN_SCALE) + " to " + std::to_string(MAX_SCALE);
}

// As in other GNU programs, a long option may be shortened to any prefix
// that names one option only.
const OptionName* FindOption(const std::string& name) {
    const OptionName* found = nullptr;
    for (const OptionName& option : OPTIONS) {
        // Comparing only the typed length accepts "ver" for "version", while "helpx" fails against
        // the terminating zero of "help". An empty name, as in "--=3", would match every entry and
        // is excluded.
        if (!name.empty() && std::strncmp(option.name, name.c_str(), name.size()) == 0) {
            if (found != nullptr) {
                // A second match makes the prefix ambiguous, which callers see as an unknown
                // option.
                return nullptr;
            }
            found = &option;
        }
    }
    return found;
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

}  // namespace

void ReadCommandLine(int argc, char** argv) {
    int scale = 0;
    bool optionsEnded = false;
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        // The size test also guards the read of argument[1] below. A lone "-" and anything after
        // "--" end here, since the program takes no operands.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            RefuseWithHint("unexpected argument '" + argument + "'");
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isShort = argument[1] != '-';
        const size_t equals = isShort ? std::string::npos : argument.find('=');
        // Short options cannot be bundled or carry a value: "-hV" is unrecognized. For "--s=3",
        // equals is 3 and the name looked up is "s". Without '=' the length passed to substr is
        // huge and is cut to the end of the string.
        const OptionName* option =
            isShort ? (argument.size() == 2 ? FindShortOption(argument[1]) : nullptr)
                    : FindOption(argument.substr(2, equals - 2));
        if (option == nullptr) {
            RefuseWithHint("unrecognized option '" + argument + "'");
        }
        const std::string fullName = std::string("--") + option->name;
        if (option->option != Option::Scale) {
            if (equals != std::string::npos) {
                RefuseWithHint("option '" + fullName + "' takes no value");
            }
            Answer(option->option == Option::Help ? HELP : VERSION_LINE);
        }
        const char* value = nullptr;
        if (equals != std::string::npos) {
            // The argument string is a copy of argv[at], so the offset of '=' holds in both.
            value = argv[at] + equals + 1;
        } else if (at + 1 < argc) {
            // Takes the next argument whatever it looks like, even one starting with '-', and
            // steps past it so the loop does not read it as an option.
            value = argv[++at];
        } else {
            Refuse("option '" + fullName + "' needs a value, " + ScaleRange());
        }
        // A repeated option overwrites the earlier scale, so the last one wins, but each must be
        // valid.
        scale = ParseScale(value);
        if (scale == 0) {
            Refuse("invalid scale '" + std::string(value) + "': it must be " + ScaleRange());
        }
    }
    SetWindowScale(scale != 0 ? scale : ScaleFromEnvironment());
}
