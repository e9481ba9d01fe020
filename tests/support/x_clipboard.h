// The CLIPBOARD selection as another program on the session's server sees
// it, through xclip.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

class XSession;

// What another program reads from the CLIPBOARD selection.
std::string ReadClipboard(const XSession& session);
// Puts `text` on the CLIPBOARD selection from a program that serves it in
// the foreground until `xclip` is destroyed.
::testing::AssertionResult Offer(const XSession& session, const std::string& text,
                                 ChildProcess& xclip);
