#include "app/command_line.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "calculator_fixture.h"

namespace {

constexpr char SCALE_VARIABLE[] = "KESTRUM_SCALE";

// The scale variable as getenv reads it; nullptr unsets it. Windows keeps
// no empty variable: setting one to "" unsets it there.
void SetScaleVariable(const char* value) {
#ifdef _WIN32
    _putenv_s(SCALE_VARIABLE, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(SCALE_VARIABLE, value, 1);
    } else {
        unsetenv(SCALE_VARIABLE);
    }
#endif
}

class CommandLineTest : public CalculatorTest {
  protected:
    void TearDown() override {
        SetScaleVariable(nullptr);
        SetWindowScale(0);
    }

    // The scale the window opens with after reading `arguments`.
    static int ScaleAfter(std::vector<std::string> arguments, const char* variable) {
        SetScaleVariable(variable);
        Read(std::move(arguments));
        StartUp();
        return MemoryWindow().window->scale;
    }

    // Reads `arguments` with standard output sent to standard error, where
    // a death test reads what the program said before it ended.
    static void AnswerOnStandardError(std::vector<std::string> arguments) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Read(std::move(arguments));
    }

    // ReadCommandLine given `arguments` after the program's name.
    static void Read(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "kestrum");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ReadCommandLine(static_cast<int>(arguments.size()), argv.data());
    }
};

TEST_F(CommandLineTest, TheOptionThenTheVariableThenTheDesktopDecide) {
    struct Case {
        std::vector<std::string> arguments;
        const char* variable;  // nullptr: unset
        int scale;
    };
    const Case cases[] = {
        {{}, nullptr, 0},
        {{"--scale", "3"}, nullptr, 3},
        {{"--scale=8"}, nullptr, 8},
        {{"--scale", "1"}, "5", 1},
        {{"--scale", "2", "--scale", "7"}, nullptr, 7},
        {{}, "5", 5},
        {{}, "", 0},
        {{}, "9", 0},
        {{}, "0", 0},
        {{}, " 4", 0},
        {{"--"}, "6", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleAfter(c.arguments, c.variable), c.scale)
            << c.arguments.size() << " arguments, KESTRUM_SCALE "
            << (c.variable != nullptr ? c.variable : "unset");
    }
}

// The ratio pasted into Ratio W and the side typed into its box: the
// command line answers with what the two boxes then show. The answer is read
// in a death test's child process, which the browser has none of.
#if GTEST_HAS_DEATH_TEST
TEST_F(CommandLineTest, AnswersWhatTheWindowShows) {
    struct Case {
        const char* ratio;
        int field;
        const char* side;
    };
    const Case cases[] = {
        {"16:9", FIELD_WIDTH, "1280"},      {"16:9", FIELD_HEIGHT, "1080"},
        {"16:9", FIELD_WIDTH, "1000"},      {"6:7", FIELD_WIDTH, "27"},
        {"3:2", FIELD_HEIGHT, "3"},         {"3:2", FIELD_HEIGHT, "5"},
        {"2.39:1", FIELD_WIDTH, "3840"},    {"2.39", FIELD_HEIGHT, "1607"},
        {"1.85 : 1", FIELD_HEIGHT, "1080"}, {"32:18", FIELD_WIDTH, "99999"},
        {"4:3", FIELD_HEIGHT, "7"},
    };
    for (const Case& c : cases) {
        StartUp();
        Select(FIELD_RATIO_W);
        MemoryWindow().clipboard = c.ratio;
        Key("\x16");  // Ctrl+V
        Select(c.field);
        Type(c.side);
        const std::string shown = BoxText(FIELD_WIDTH) + "x" + BoxText(FIELD_HEIGHT);
        const std::string option = c.field == FIELD_WIDTH ? "--width" : "--height";
        EXPECT_EXIT(AnswerOnStandardError({"--ratio", c.ratio, option, c.side}),
                    ::testing::ExitedWithCode(0), ::testing::Eq(shown + "\n"))
            << c.ratio << " " << option << " " << c.side;
    }
}
#endif

}  // namespace
