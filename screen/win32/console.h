// Before anything is written: standard output and standard error to the
// console the program was started from, where they go nowhere else.
#pragma once

void AttachStartingConsole();
