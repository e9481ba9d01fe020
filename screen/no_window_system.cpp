// The backend choice where the platform has no window system of ours built
// in: the screen opens only with a backend a test hands the runtime.
#include "backend.h"

const WindowBackend* OpenChosenBackend(ScreenWindow& /*window*/, std::string& error) {
    error = "this build has no window system";
    return nullptr;
}

void ShowErrorWhereNobodyReads(const std::string& /*lines*/, const std::string& /*title*/) {}
