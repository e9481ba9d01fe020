#include "paste.h"

bool StartPaste(ScreenWindow& window, PasteInProgress& paste, const std::string* ownCopy,
                long long now) {
    if (ownCopy != nullptr) {
        DeliverPaste(window, *ownCopy);
        return false;
    }
    if (paste.waiting) {
        return false;
    }
    paste = PasteInProgress{};
    paste.waiting = true;
    paste.deadline = now + PASTE_PATIENCE_NS;
    return true;
}

bool GatherPaste(PasteInProgress& paste, const char* bytes, size_t count) {
    if (!paste.waiting) {
        return false;
    }
    if (paste.bytes.size() + count > CLIPBOARD_TEXT_LIMIT) {
        DropPaste(paste);
        return false;
    }
    paste.bytes.append(bytes, count);
    return true;
}

void FinishPaste(ScreenWindow& window, PasteInProgress& paste) {
    if (paste.waiting) {
        DeliverPaste(window, paste.bytes, paste.latin1);
    }
    DropPaste(paste);
}

void DropPaste(PasteInProgress& paste) {
    paste = PasteInProgress{};
}

bool DropOverduePaste(PasteInProgress& paste, long long now) {
    if (!paste.waiting || now < paste.deadline) {
        return false;
    }
    DropPaste(paste);
    return true;
}
