#include "x_clipboard.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "x_session.h"

std::string ReadClipboard(const XSession& session) {
    ChildProcess xclip;
    std::string error;
    if (!xclip.Start({"xclip", "-selection", "clipboard", "-o"},
                     {"DISPLAY=" + session.DisplayName()}, error)) {
        return "cannot run xclip: " + error;
    }
    xclip.WaitForExit(DEFAULT_TIMEOUT);
    return xclip.Output();
}

::testing::AssertionResult Offer(const XSession& session, const std::string& text,
                                 ChildProcess& xclip) {
    const std::string path =
        ::testing::TempDir() + "kestrum_clipboard_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    if (!xclip.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", path},
                     {"DISPLAY=" + session.DisplayName()}, error)) {
        return ::testing::AssertionFailure() << "cannot run xclip: " << error;
    }
    const bool offered = WaitFor([&] { return ReadClipboard(session) == text; });
    std::remove(path.c_str());
    if (!offered) {
        return ::testing::AssertionFailure() << "xclip does not offer the text: " << xclip.Output();
    }
    return ::testing::AssertionSuccess();
}

TextFile::TextFile(const std::string& text)
    : path_(::testing::TempDir() + "kestrum_owner_" + std::to_string(getpid()) + "_" +
            std::to_string(count_++) + ".txt") {
    std::ofstream(path_, std::ios::binary) << text;
}

TextFile::~TextFile() {
    std::remove(path_.c_str());
}

int Said(const ChildProcess& owner, const std::string& line) {
    std::istringstream output(owner.Output());
    int count = 0;
    for (std::string said; std::getline(output, said);) {
        count += said == line;
    }
    return count;
}

::testing::AssertionResult Own(const XSession& session, const std::vector<std::string>& how,
                               const TextFile& text, ChildProcess& owner) {
    std::vector<std::string> arguments = {CLIPBOARD_OWNER_BINARY};
    arguments.insert(arguments.end(), how.begin(), how.end());
    if (how.front() != "silent" && how.front() != "manager" && how.front() != "deaf-manager" &&
        how.front() != "reading-manager") {
        arguments.push_back(text.Path());
    }
    std::string error;
    if (!owner.Start(arguments, {"DISPLAY=" + session.DisplayName()}, error)) {
        return ::testing::AssertionFailure() << "cannot run the clipboard owner: " << error;
    }
    if (!WaitFor([&] { return Said(owner, "owner") == 1 || !owner.Running(); }) ||
        Said(owner, "owner") != 1) {
        return ::testing::AssertionFailure()
               << "the owner does not own CLIPBOARD: " << owner.Output();
    }
    return ::testing::AssertionSuccess();
}
