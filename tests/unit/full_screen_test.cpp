#include "screen/full_screen.h"

#include <gtest/gtest.h>

namespace {

using Action = FullScreenAction;
using Event = FullScreenEvent;

constexpr ManagerView NO_MANAGER = {false, false, false, false};
constexpr ManagerView PLAIN_MANAGER = {true, false, false, false};
constexpr ManagerView FULL_SCREEN_MANAGER = {true, true, false, false};
constexpr ManagerView STILL_FULL_SCREEN = {true, true, true, false};
constexpr ManagerView MAXIMISING = {true, true, false, true};
constexpr ManagerView GONE_LEAVING_IT_COVERED = {false, false, false, false, true};

constexpr FullScreenState WINDOWED = {false, false, false, 0};
constexpr FullScreenState WINDOWED_BY_MANAGER_BEFORE = {false, true, false, 0};
constexpr FullScreenState OURS = {true, false, false, 0};
constexpr FullScreenState MANAGERS = {true, true, false, 0};
constexpr FullScreenState RESTORING = {false, true, true, 0};
constexpr FullScreenState RESTORING_OURS = {false, false, true, 0};
constexpr FullScreenState RESTORING_ASKED_TWICE = {false, true, true, 2};
constexpr FullScreenState RESTORING_ASKED_THRICE = {false, true, true, 3};
constexpr FullScreenState WINDOWED_MAXIMISED = {false, false, false, 0, true};
constexpr FullScreenState MANAGERS_MAXIMISED = {true, true, false, 0, true};
constexpr FullScreenState RESTORING_MAXIMISED = {false, true, true, 0, true};

struct FullScreenCase {
    const char* what;
    FullScreenState state;
    Event event;
    ManagerView manager;
    Action action;
    FullScreenState next;
    // Only rows that enter from a windowed state set this; leaving it out demands false.
    bool recordsPlace = false;
};

TEST(DecideFullScreen, AsksAManagerThatKnowsFullScreenAndDoesItItselfOtherwise) {
    const FullScreenCase cases[] = {
        {"enter with a manager that knows it", WINDOWED, Event::Enter, FULL_SCREEN_MANAGER,
         Action::AskManagerToEnter, MANAGERS, true},
        {"enter with a manager that does not", WINDOWED, Event::Enter, PLAIN_MANAGER,
         Action::CoverMonitor, OURS, true},
        {"enter with none", WINDOWED, Event::Enter, NO_MANAGER, Action::CoverMonitor, OURS, true},
        {"enter without the manager of last time", WINDOWED_BY_MANAGER_BEFORE, Event::Enter,
         NO_MANAGER, Action::CoverMonitor, OURS, true},
        // Keys come faster than the way back: the place to return to stays
        // the one from before, not the full screen's still being undone.
        {"enter on the way back from our own", RESTORING_OURS, Event::Enter, NO_MANAGER,
         Action::CoverMonitor, OURS},
        {"enter while restoring",
         RESTORING_ASKED_TWICE,
         Event::Enter,
         FULL_SCREEN_MANAGER,
         Action::AskManagerToEnter,
         {true, true, false, 2}},
        {"enter while full screen", OURS, Event::Enter, FULL_SCREEN_MANAGER, Action::Nothing, OURS},
        {"leave what the manager did", MANAGERS, Event::Leave, FULL_SCREEN_MANAGER,
         Action::AskManagerToLeave, RESTORING},
        {"leave what the manager did, asked again before",
         {true, true, false, 3},
         Event::Leave,
         FULL_SCREEN_MANAGER,
         Action::AskManagerToLeave,
         RESTORING},
        {"leave after the manager went", MANAGERS, Event::Leave, NO_MANAGER, Action::LeaveOurselves,
         RESTORING},
        {"leave what we did", OURS, Event::Leave, NO_MANAGER, Action::LeaveOurselves,
         RESTORING_OURS},
        {"leave what we did, a manager came since", OURS, Event::Leave, FULL_SCREEN_MANAGER,
         Action::LeaveOurselves, RESTORING_OURS},
        {"leave while windowed", WINDOWED, Event::Leave, FULL_SCREEN_MANAGER, Action::Nothing,
         WINDOWED},
        {"maximised while windowed", WINDOWED, Event::StatesChanged, MAXIMISING,
         Action::UnmaximizeThenEnter, WINDOWED_MAXIMISED},
        {"maximised while full screen", MANAGERS, Event::StatesChanged, MAXIMISING, Action::Nothing,
         MANAGERS_MAXIMISED},
        // A manager that keeps maximised listed beside full screen lists it
        // still once the user left: no new maximise.
        {"still maximised on the way back", RESTORING_MAXIMISED, Event::StatesChanged, MAXIMISING,
         Action::Nothing, RESTORING_MAXIMISED},
        {"maximised first listed on the way back", RESTORING, Event::StatesChanged, MAXIMISING,
         Action::Nothing, RESTORING_MAXIMISED},
        {"still maximised once back", WINDOWED_MAXIMISED, Event::StatesChanged, MAXIMISING,
         Action::Nothing, WINDOWED_MAXIMISED},
        {"maximised again after it was not", WINDOWED_MAXIMISED, Event::StatesChanged,
         FULL_SCREEN_MANAGER, Action::Nothing, WINDOWED},
        {"states without maximised", WINDOWED, Event::StatesChanged, STILL_FULL_SCREEN,
         Action::Nothing, WINDOWED},
        {"the manager left, giving the window back", MANAGERS, Event::ManagerLeft, NO_MANAGER,
         Action::RestorePlace, WINDOWED},
        {"the manager left, the window still covering", MANAGERS, Event::ManagerLeft,
         GONE_LEAVING_IT_COVERED, Action::Nothing, OURS},
        {"the manager left our own full screen", OURS, Event::ManagerLeft, NO_MANAGER,
         Action::Nothing, OURS},
        {"the manager left a windowed window", WINDOWED, Event::ManagerLeft, NO_MANAGER,
         Action::Nothing, WINDOWED},
        {"restore time up, the manager gave back", RESTORING, Event::RestoreTimeUp,
         FULL_SCREEN_MANAGER, Action::RestorePlace, WINDOWED_BY_MANAGER_BEFORE},
        {"restore time up, still full screen",
         RESTORING,
         Event::RestoreTimeUp,
         STILL_FULL_SCREEN,
         Action::AskManagerToLeave,
         {false, true, true, 1}},
        {"restore time up, still full screen, asked twice", RESTORING_ASKED_TWICE,
         Event::RestoreTimeUp, STILL_FULL_SCREEN, Action::AskManagerToLeave,
         RESTORING_ASKED_THRICE},
        {"restore time up, still full screen, asked three times",
         RESTORING_ASKED_THRICE,
         Event::RestoreTimeUp,
         STILL_FULL_SCREEN,
         Action::RestorePlace,
         {false, true, false, 3}},
        {"restore time up, the manager went",
         RESTORING,
         Event::RestoreTimeUp,
         {false, false, true, false},
         Action::RestorePlace,
         WINDOWED_BY_MANAGER_BEFORE},
        {"restore time up after our own, the manager says full screen", RESTORING_OURS,
         Event::RestoreTimeUp, STILL_FULL_SCREEN, Action::RestorePlace, WINDOWED},
        {"restore time up, not restoring", WINDOWED, Event::RestoreTimeUp, STILL_FULL_SCREEN,
         Action::Nothing, WINDOWED},
    };
    for (const FullScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FullScreenStep step = DecideFullScreen(c.state, c.event, c.manager);
        EXPECT_EQ(step.action, c.action);
        EXPECT_EQ(step.next.fullScreen, c.next.fullScreen);
        EXPECT_EQ(step.next.byManager, c.next.byManager);
        EXPECT_EQ(step.next.restoring, c.next.restoring);
        EXPECT_EQ(step.next.leaveRequests, c.next.leaveRequests);
        EXPECT_EQ(step.next.maximized, c.next.maximized);
        EXPECT_EQ(step.recordsPlace, c.recordsPlace);
    }
}

}  // namespace
