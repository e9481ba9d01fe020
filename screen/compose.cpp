/*
 * Turns dead keys and Compose sequences into text by feeding typed keysyms to xkbcommon's compose
 * state. TypeThroughCompose loads that state at the first key that can start a sequence; until
 * then, and where loading failed, characters go straight to the window's queue. ComposeSequences
 * carries the state from key to key, so ResetCompose can drop a half-typed sequence and
 * ReleaseCompose can free it.
 */
#include "compose.h"

#include <xkbcommon/xkbcommon-compose.h>

#include <string>

namespace {

bool StartsSequence(uint32_t keysym) {
    return keysym == XKB_KEY_Multi_key ||
           (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_greek);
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
    // The table holds its own reference to the context, as the state below does to the table, so
    // each can be let go once the next exists.
    xkb_context_unref(context);
    if (table == nullptr) {
        return nullptr;
    }
    xkb_compose_state* state = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    xkb_compose_table_unref(table);
    return state;
}

}  // namespace

// The key after a sequence that ended starts afresh: the library resets a
// state that composed or cancelled when it is fed again.
void TypeThroughCompose(ScreenWindow& window, ComposeSequences& compose, uint32_t keysym,
                        uint32_t character) {
    if (!compose.loaded && StartsSequence(keysym)) {
        // Set whatever the load gives, so a failed one is not tried again at every dead key.
        compose.loaded = true;
        compose.state = LoadSequences();
    }
    // The feed ignores modifier keysyms, which leaves a sequence under way as it was; such a key
    // goes on to `character` below.
    if (compose.state != nullptr &&
        xkb_compose_state_feed(compose.state, keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose.state)) {
            case XKB_COMPOSE_COMPOSING:
            case XKB_COMPOSE_CANCELLED:
                return;
            case XKB_COMPOSE_COMPOSED: {
                char composed[64] = {};
                xkb_compose_state_get_utf8(compose.state, composed, sizeof(composed));
                QueueTypedText(window, composed);
                return;
            }
            case XKB_COMPOSE_NOTHING:
                break;
        }
    }
    QueueTypedCodePoint(window, character);
}

void ResetCompose(ComposeSequences& compose) {
    if (compose.state != nullptr) {
        xkb_compose_state_reset(compose.state);
    }
}

void ReleaseCompose(ComposeSequences& compose) {
    // Unref does nothing on null. The fresh value clears `loaded` too, so the next starting key
    // loads again.
    xkb_compose_state_unref(compose.state);
    compose = ComposeSequences();
}
