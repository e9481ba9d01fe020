// A private X server for a test: Xvfb, which picks a free display itself
// and says which once it takes clients, so parallel tests never share one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"

// Runs Xvfb with `options` on `server`, behind `wrapper` where one is given
// (a command Xvfb and its options follow), and waits until it takes clients;
// `displayName` is then its display, e.g. ":3".
::testing::AssertionResult StartXvfb(ChildProcess& server, const std::vector<std::string>& options,
                                     std::string& displayName,
                                     const std::vector<std::string>& wrapper = {});
