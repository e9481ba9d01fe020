// Drives whole passes of the calculator on the in-memory window from a string
// of bytes that decides the keys, mouse reports, clipboard text and passes,
// and checks after every pass what no input may break. Never sends a key that
// quits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Starts the calculator afresh and notes the picture it starts with.
void RestartCalculator();

struct DriveResult {
    long passes = 0;
    std::string broken;  // the first invariant found broken, or empty
};

// Runs the actions `data` decides, then passes until every queued key is
// handled. `checkPicture` also compares the fixed parts of the panel with the
// start-up picture after every pass.
DriveResult DrivePasses(const uint8_t* data, size_t size, bool checkPicture);
