// When full screen is the window manager's to do and when the window's own,
// and how the window comes back from it: the decisions alone, so that they
// hold without a display. The backend reads what the manager says and
// carries out the action.
#pragma once

// Where the window stands.
struct FullScreenState {
    bool fullScreen = false;
    bool byManager = false;  // how the window went full screen
    bool restoring = false;  // on the way back: place and size not yet settled
    int leaveRequests = 0;   // asked again to leave, while restoring
    bool maximized = false;  // as the manager last listed the window's states
};

// What the window manager is and says, as last read.
struct ManagerView {
    bool present = false;            // one that speaks EWMH runs
    bool knowsFullScreen = false;    // and lists full screen among what it supports
    bool reportsFullScreen = false;  // the window's states, as the manager set them
    bool reportsMaximized = false;   // either way
    // The window's size as the server says it: it covers its monitor.
    bool windowCoversMonitor = false;
};

enum class FullScreenEvent {
    Enter,
    Leave,
    StatesChanged,
    RestoreTimeUp,  // the way back had its time to settle
    ManagerLeft,    // the manager that ran is gone
};

enum class FullScreenAction {
    Nothing,
    AskManagerToEnter,  // with the fixed size lifted
    CoverMonitor,       // the window's own move, over its monitor
    AskManagerToLeave,  // and give it time to restore place and size
    LeaveOurselves,     // the fixed size back, and the place and size before
    RestorePlace,       // the fixed size back, and the place and size where they differ
    UnmaximizeThenEnter,
};

struct FullScreenStep {
    FullScreenAction action = FullScreenAction::Nothing;
    FullScreenState next;
    // The window's place and size now are the ones to come back to; not so
    // while it is still on its way back from the last full screen.
    bool recordsPlace = false;
};

FullScreenStep DecideFullScreen(const FullScreenState& state, FullScreenEvent event,
                                const ManagerView& manager);
