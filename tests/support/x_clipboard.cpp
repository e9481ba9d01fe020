#include "x_clipboard.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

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
