#include "kwin_session.h"

#include <filesystem>

::testing::AssertionResult KWinSession::Start(int outputScale) {
    ::testing::AssertionResult made = MakeRuntimeDirectory();
    if (!made) {
        return made;
    }
    outputScale_ = outputScale;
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
                                 std::to_string(outputScale),
                             {"QT_QPA_PLATFORM"});
}
