#include "full_screen.h"

namespace {

constexpr int RESTORE_REQUESTS = 3;

}  // namespace

// With a manager that knows full screen, it covers the monitor and gives
// the window back afterwards; with none, the window does it itself. The
// window goes back the way it came, unless the manager that took it went
// away meanwhile.
FullScreenStep DecideFullScreen(const FullScreenState& state, FullScreenEvent event,
                                const ManagerView& manager) {
    FullScreenStep step;
    step.next = state;
    switch (event) {
        case FullScreenEvent::Enter:
            if (state.fullScreen) {
                break;
            }
            step.next.fullScreen = true;
            step.next.restoring = false;
            step.recordsPlace = !state.restoring;
            step.next.byManager = manager.present && manager.knowsFullScreen;
            step.action = step.next.byManager ? FullScreenAction::AskManagerToEnter
                                              : FullScreenAction::CoverMonitor;
            break;
        case FullScreenEvent::Leave:
            if (!state.fullScreen) {
                break;
            }
            step.next.fullScreen = false;
            // Until the window is back, what the server says of its place
            // and size may still be the full screen's.
            step.next.restoring = true;
            step.next.leaveRequests = 0;
            if (state.byManager && manager.present) {
                step.action = FullScreenAction::AskManagerToLeave;
            } else {
                step.action = FullScreenAction::LeaveOurselves;
            }
            break;
        case FullScreenEvent::StatesChanged:
            // A manager that maximises the window gets full screen instead.
            // Some keep listing maximised beside full screen and after it:
            // only the change to maximised is the user's, and none counts
            // on the way back, while the manager still undoes full screen.
            step.next.maximized = manager.reportsMaximized;
            if (manager.reportsMaximized && !state.maximized && !state.fullScreen &&
                !state.restoring) {
                step.action = FullScreenAction::UnmaximizeThenEnter;
            }
            break;
        case FullScreenEvent::ManagerLeft:
            // Full screen is the window's own from now on. A manager that
            // exits gives its windows back as it likes: one that gave this
            // one its windowed size took full screen with it.
            if (!state.fullScreen || !state.byManager) {
                break;
            }
            step.next.byManager = false;
            if (!manager.windowCoversMonitor) {
                step.next.fullScreen = false;
                step.action = FullScreenAction::RestorePlace;
            }
            break;
        case FullScreenEvent::RestoreTimeUp:
            if (!state.restoring) {
                break;
            }
            // A manager busy with the window when asked may not have heard:
            // asked again, it mostly does.
            if (state.byManager && manager.present && manager.reportsFullScreen &&
                state.leaveRequests < RESTORE_REQUESTS) {
                ++step.next.leaveRequests;
                step.action = FullScreenAction::AskManagerToLeave;
            } else {
                step.next.restoring = false;
                step.action = FullScreenAction::RestorePlace;
            }
            break;
    }
    return step;
}
