#include "app/command_line.h"

#include <stdlib.h>

#include <string>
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
        arguments.insert(arguments.begin(), "kestrum");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ReadCommandLine(static_cast<int>(arguments.size()), argv.data());
        StartUp();
        return MemoryWindow().window->scale;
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

}  // namespace
