// Dead keys and the Compose key for the Linux backends: the compose
// sequences of the user's locale (LC_ALL, else LC_CTYPE, else LANG), or of
// the C locale where that one has none, read at the first key that starts a
// sequence, so that a start pays nothing for them.
#pragma once

#include <cstdint>
#include <string>

#include "screen/key_funnel.h"

struct xkb_compose_state;

class LocaleComposer final : public KeyComposer {
  public:
    LocaleComposer() = default;
    // A backend forgets its keyboard by a fresh one: the old sequences go
    // with the one they are swapped into.
    LocaleComposer(LocaleComposer&& other) noexcept;
    LocaleComposer& operator=(LocaleComposer&& other) noexcept;
    ~LocaleComposer();

    ComposeStep Feed(uint32_t symbol, std::string& text) override;
    void Reset() override;

  private:
    bool loaded_ = false;
    xkb_compose_state* state_ = nullptr;  // none where no locale has sequences
};
