// The program under a private headless sway, driven from a test written in
// another language: one command a line on standard input, one answer a
// line on standard output. The compositor and the program end with the
// input.
//
//     launch       the compositor, the program and its first picture:
//                  "launched PID WIDTH HEIGHT" (the view's size), or "failed WHY"
//     key NAME     a press of the key giving the keysym NAME: "done"
//     type TEXT    TEXT typed: "done"
#include <xkbcommon/xkbcommon.h>

#include <iostream>
#include <string>

#include "sway_session.h"

namespace {

// The program as the test's own account, whatever account sway runs as:
// the session bus the test started answers no other.
class OwnProgramSession : public SwaySession {
  protected:
    std::vector<std::string> ProgramCommand(std::vector<std::string>& changes) const override {
        changes.push_back("SWAYSOCK");
        return ProgramLine();
    }
};

std::string Launch(OwnProgramSession& session) {
    const ::testing::AssertionResult launched = session.Launch();
    View view;
    if (!launched || !session.FindView(view)) {
        std::string why = launched.message();
        for (char& c : why) {
            c = c == '\n' ? ' ' : c;
        }
        return "failed " + why;
    }
    return "launched " + std::to_string(session.ProgramPid()) + " " + std::to_string(view.width) +
           " " + std::to_string(view.height);
}

}  // namespace

int main() {
    OwnProgramSession session;
    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (command == "launch") {
            std::cout << Launch(session) << std::endl;
        } else if (command == "key") {
            session.PressKey(xkb_keysym_from_name(argument.c_str(), XKB_KEYSYM_NO_FLAGS));
            std::cout << "done" << std::endl;
        } else if (command == "type") {
            session.TypeText(argument);
            std::cout << "done" << std::endl;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 0;
}
