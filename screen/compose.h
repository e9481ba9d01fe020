// Dead keys and the Compose key, for every backend: the compose sequences of
// the user's locale (LC_ALL, else LC_CTYPE, else LANG), or of the C locale
// where that one has none, read at the first key that starts a sequence, so
// that a start pays nothing for them.
#pragma once

#include <cstdint>

#include "window.h"

struct xkb_compose_state;

struct ComposeSequences {
    bool loaded = false;
    xkb_compose_state* state = nullptr;  // none where no locale has sequences
};

// Queues what a key typing `keysym`, whose own character is `character`,
// types: nothing while a sequence is unfinished or where it matched none, the
// composed text where it ends, else the character.
void TypeThroughCompose(ScreenWindow& window, ComposeSequences& compose, uint32_t keysym,
                        uint32_t character);
// A key that types nothing ends any sequence under way.
void ResetCompose(ComposeSequences& compose);
void ReleaseCompose(ComposeSequences& compose);
