#include "compose.h"

#include <xkbcommon/xkbcommon-compose.h>

#include <string>
#include <utility>

#include "screen/window.h"

namespace {

bool StartsSequence(uint32_t symbol) {
    return symbol == XKB_KEY_Multi_key ||
           (symbol >= XKB_KEY_dead_grave && symbol <= XKB_KEY_dead_greek);
}

// The locale setlocale would take characters from; the program itself never
// sets one.
std::string CharacterLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::string value = EnvironmentValue(name);
        if (!value.empty()) {
            return value;
        }
    }
    return "C";
}

xkb_compose_state* LoadSequences() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (context == nullptr) {
        return nullptr;
    }
    // A locale without compose sequences is nothing to tell the user of.
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    const std::string locale = CharacterLocale();
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table == nullptr && locale != "C") {
        table = xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    xkb_context_unref(context);
    if (table == nullptr) {
        return nullptr;
    }
    xkb_compose_state* state = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    xkb_compose_table_unref(table);
    return state;
}

}  // namespace

LocaleComposer::LocaleComposer(LocaleComposer&& other) noexcept
    : loaded_(other.loaded_), state_(other.state_) {
    other.loaded_ = false;
    other.state_ = nullptr;
}

LocaleComposer& LocaleComposer::operator=(LocaleComposer&& other) noexcept {
    std::swap(loaded_, other.loaded_);
    std::swap(state_, other.state_);
    return *this;
}

LocaleComposer::~LocaleComposer() {
    xkb_compose_state_unref(state_);
}

// The key after a sequence that ended starts afresh: the library resets a
// state that composed or cancelled when it is fed again.
ComposeStep LocaleComposer::Feed(uint32_t symbol, std::string& text) {
    if (!loaded_ && StartsSequence(symbol)) {
        loaded_ = true;
        state_ = LoadSequences();
    }
    if (state_ == nullptr || xkb_compose_state_feed(state_, symbol) != XKB_COMPOSE_FEED_ACCEPTED) {
        return ComposeStep::TypesItself;
    }
    switch (xkb_compose_state_get_status(state_)) {
        case XKB_COMPOSE_COMPOSING:
        case XKB_COMPOSE_CANCELLED:
            return ComposeStep::Swallowed;
        case XKB_COMPOSE_COMPOSED: {
            char composed[64] = {};
            xkb_compose_state_get_utf8(state_, composed, sizeof(composed));
            text = composed;
            return ComposeStep::Composed;
        }
        case XKB_COMPOSE_NOTHING:
            break;
    }
    return ComposeStep::TypesItself;
}

void LocaleComposer::Reset() {
    if (state_ != nullptr) {
        xkb_compose_state_reset(state_);
    }
}
