#include "kwin_session.h"

#include <filesystem>

::testing::AssertionResult KWinSession::Start(int outputScale) {
    outputScale_ = outputScale;
    return StartAtScale(std::to_string(outputScale));
}

::testing::AssertionResult KWinSession::StartAtScale(const std::string& scale) {
    ::testing::AssertionResult made = MakeRuntimeDirectory();
    if (!made) {
        return made;
    }
    // The installed binary carries a file capability (to raise its limits)
    // that a container may not grant, and then cannot be run at all; a copy
    // has none.
    const std::string binary = runtimeDir_ + "/kwin_wayland";
    std::error_code error;
    std::filesystem::copy_file(KWIN_BINARY, binary, error);
    if (error) {
        return ::testing::AssertionFailure()
               << "cannot copy " << KWIN_BINARY << ": " << error.message();
    }
    return StartOnSessionBus(ShellQuoted(binary) +
                                 " --virtual --socket kestrum-wayland --width 1280 --height 1024"
                                 " --scale " +
                                 scale,
                             {"QT_QPA_PLATFORM"});
}
