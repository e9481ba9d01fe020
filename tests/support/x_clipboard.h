// The CLIPBOARD selection as another program on the session's server sees
// it, through xclip, and owners of our own that answer as a test needs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"

class XSession;

// What another program reads from the CLIPBOARD selection.
std::string ReadClipboard(const XSession& session);
// Puts `text` on the CLIPBOARD selection from a program that serves it in
// the foreground until `xclip` is destroyed.
::testing::AssertionResult Offer(const XSession& session, const std::string& text,
                                 ChildProcess& xclip);

// Writes `text` where a helper program can read it; removed on destruction.
class TextFile {
  public:
    explicit TextFile(const std::string& text);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    const std::string& Path() const { return path_; }

  private:
    static inline int count_ = 0;
    std::string path_;
};

// How many lines `owner` has written that read `line`.
int Said(const ChildProcess& owner, const std::string& line);

// An owner of our own (tests/e2e/clipboard_owner) on the session's display,
// answering as `how` says ("whole", "string", "parts SIZE", "stalled SIZE",
// "trickle" or "silent"), with `text`; or a clipboard manager ("manager",
// "deaf-manager", "reading-manager"), with none.
::testing::AssertionResult Own(const XSession& session, const std::vector<std::string>& how,
                               const TextFile& text, ChildProcess& owner);
