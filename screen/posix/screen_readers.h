// Whether the desktop has a screen reader on, followed over the session bus
// by a few messages of our own, so that without one no library for it is
// loaded; while one is, the screen readers' room (reader_room.h) is loaded
// and served. Nothing here waits: what is sent is answered in later serves,
// which the loop's sleep wakes for.
#pragma once

#include <string>

#include "readable_wait.h"
#include "screen/reader_room.h"

// Starts following, once: `accessibilityBus` is the address of the
// accessibility bus where the window system says it (empty: the session
// bus is asked for it once a reader is on).
void FollowScreenReaders(const std::string& accessibilityBus);
// The descriptors the loop's sleep must wake for, put into `watched`.
void WatchScreenReaders(WatchedDescriptors& watched);
// Reads what came on the session bus, loads or unloads the room as a
// reader comes or goes, and serves it.
void ServeScreenReaders(ScreenWindow& window, const ReaderFrame& frame);
// Closes the room and the session bus, as before FollowScreenReaders.
void StopFollowingScreenReaders();
