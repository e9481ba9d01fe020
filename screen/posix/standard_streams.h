// A standard stream the program was started without would be the first
// descriptor the next open takes: the display connection, or a pipe that
// then lands on it when the stream is written.
#pragma once

// Puts each closed standard stream on /dev/null.
void OpenClosedStandardStreams();
