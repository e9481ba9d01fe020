// The clipboard keys on a real X server: Ctrl+C offers the size to other
// programs, Ctrl+V takes what another program offers. xclip plays the other
// program.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "panel_view.h"
#include "x_clipboard.h"
#include "x_session.h"

namespace {

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

std::string Padded(const std::string& text, size_t size) {
    return text + std::string(size - text.size(), ' ');
}

TEST(Clipboard, CopyOffersWidthByHeightWhileTheProgramRuns) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1920"));
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));

    session.PressKey(XK_c, {XK_Control_L});
    EXPECT_TRUE(WaitFor([&] { return ReadClipboard(session) == "1920x1080"; }))
        << ReadClipboard(session);

    // The copy is what the boxes showed then, and it is still served.
    session.PressKey(XK_BackSpace);
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_BOX, "108"));
    EXPECT_EQ(ReadClipboard(session), "1920x1080");
    EXPECT_EQ(ReadClipboard(session), "1920x1080");

    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// Keycodes of the test server's keyboard, which stay whatever the layout
// puts on the keys; named by what they type on a US keyboard.
constexpr unsigned KEY_C = 54;
constexpr unsigned KEY_V = 55;
constexpr unsigned KEY_I = 31;       // c on a Dvorak keyboard
constexpr unsigned KEY_PERIOD = 60;  // v on a Dvorak keyboard

struct LayoutCase {
    const char* name;
    std::vector<std::string> keyboard;  // setxkbmap's arguments
    int group;                          // the one active
    unsigned copyKey;                   // pressed with Ctrl
    unsigned pasteKey;
};

const LayoutCase LAYOUT_CASES[] = {
    {"Russian after US", {"-layout", "us,ru"}, 1, KEY_C, KEY_V},
    {"Greek after US", {"-layout", "us,gr"}, 1, KEY_C, KEY_V},
    {"Hebrew after US", {"-layout", "us,il"}, 1, KEY_C, KEY_V},
    {"Ukrainian after US", {"-layout", "us,ua"}, 1, KEY_C, KEY_V},
    {"Russian before US", {"-layout", "ru,us"}, 0, KEY_C, KEY_V},
    {"Russian alone, the letters of the keys on a US layout", {"-layout", "ru"}, 0, KEY_C, KEY_V},
    {"Dvorak after US, its own letters",
     {"-layout", "us,us", "-variant", ",dvorak"},
     1,
     KEY_I,
     KEY_PERIOD},
    {"Russian between Dvorak and US, the first Latin letters",
     {"-layout", "us,ru,us", "-variant", "dvorak,,"},
     1,
     KEY_I,
     KEY_PERIOD},
    {"Russian before Dvorak and US, the first Latin letters",
     {"-layout", "ru,us,us", "-variant", ",dvorak,"},
     0,
     KEY_I,
     KEY_PERIOD},
};

// Ctrl+C and Ctrl+V are the keys that give c and v in the first layout with
// Latin letters on them, where the active one has none; with no such layout,
// the keys that give them on a US one.
TEST(Clipboard, CopyAndPasteOnEveryLayout) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    int width = 100;
    for (const LayoutCase& layout : LAYOUT_CASES) {
        ASSERT_TRUE(session.SetKeyboard(layout.keyboard)) << layout.name;
        session.LockKeyboardGroup(layout.group);
        const std::string offered = std::to_string(++width);
        ChildProcess xclip;
        ASSERT_TRUE(Offer(session, offered, xclip)) << layout.name;
        session.PressKeycode(layout.pasteKey, {XK_Control_L});
        EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, offered)) << layout.name << ": Ctrl+V";
        session.PressKeycode(layout.copyKey, {XK_Control_L});
        EXPECT_TRUE(WaitFor([&] { return ReadClipboard(session) == offered + "x" + offered; }))
            << layout.name << ": Ctrl+C gave " << ReadClipboard(session);
    }
    ASSERT_TRUE(session.SetKeyboard({"-layout", "us"}));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

struct PasteCase {
    const char* name;
    Box box;
    const char* typedBefore;
    const char* offered;
    // Keys typed after Ctrl+V: once they show, the paste has been handled.
    const char* typedAfter;
    const char* entryShown;
    Box dependentBox;
    const char* dependentShown;
    // How an owner of our own offers it; xclip offers it where this is empty.
    std::vector<std::string> how = {};
};

// With the ratio 16:9.
const PasteCase PASTE_CASES[] = {
    {"a plain number replaces a longer entry", WIDTH_BOX, "12345", "640", "", "640", HEIGHT_BOX,
     "360"},
    {"the second of two numbers goes into Height", HEIGHT_BOX, "", "1920x1080", "", "1080",
     WIDTH_BOX, "1920"},
    {"white space and a UTF-8 multiplication sign", WIDTH_BOX, "", " 1280 \xC3\x97 720\n", "",
     "1280", HEIGHT_BOX, "720"},
    {"six digits change nothing", WIDTH_BOX, "12", "123456", "3", "123", HEIGHT_BOX, "69"},
    {"a Latin-1 multiplication sign from an owner of STRING only",
     HEIGHT_BOX,
     "",
     "1920\xD7"
     "1080",
     "",
     "1080",
     WIDTH_BOX,
     "1920",
     {"string"}},
};

TEST(Clipboard, PasteReplacesTheEntryAndAppliesIt) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    for (const PasteCase& paste : PASTE_CASES) {
        SCOPED_TRACE(paste.name);
        ASSERT_TRUE(TypeInto(session, paste.box, paste.typedBefore));
        ChildProcess owner;
        const TextFile text(paste.offered);
        ASSERT_TRUE(paste.how.empty() ? Offer(session, paste.offered, owner)
                                      : Own(session, paste.how, text, owner));

        session.PressKey(XK_v, {XK_Control_L});
        session.TypeText(paste.typedAfter);
        EXPECT_TRUE(WaitFor([&] {
            return BoxShows(session, paste.box, paste.entryShown) &&
                   BoxShows(session, paste.dependentBox, paste.dependentShown);
        }));
    }
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

struct RefusedPaste {
    const char* name;
    std::vector<std::string> how;
    std::string offered;
    // Once the owner said this as often, the program has all it reads of
    // the answer, and a digit typed then reaches it later.
    const char* sent;
    int times;
};

constexpr size_t MEBIBYTE = 1 << 20;
constexpr int PARTS_OVER_THE_LIMIT = 5;  // of 16 KiB: one more than 64 KiB holds

// Each would be another number had a character been dropped, a NUL ended
// the text or only a first part of it been used. The entry stays "64" with
// the ratio 16:9, and the digit typed after the answer lands on it.
const RefusedPaste REFUSED_PASTES[] = {
    {"a minus sign",
     {"whole"},
     "\xE2\x88\x92"
     "12",
     "answered",
     1},
    {"a fraction slash",
     {"whole"},
     "2\xE2\x81\x84"
     "3",
     "answered",
     1},
    {"a euro sign",
     {"whole"},
     "\xE2\x82\xAC"
     "1920",
     "answered",
     1},
    {"a NUL", {"whole"}, std::string("19\0 20", 6), "answered", 1},
    {"invalid UTF-8",
     {"whole"},
     "\xFF\xFE"
     "19\xC0\xAF"
     "20",
     "answered",
     1},
    {"1 MiB at once", {"whole"}, Padded("12", MEBIBYTE), "answered", 1},
    {"1 MiB in parts", {"parts", "16384"}, Padded("12", MEBIBYTE), "part", PARTS_OVER_THE_LIMIT},
};

TEST(Clipboard, PasteOfTextThatCannotBeUsedChangesNothing) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    for (const RefusedPaste& paste : REFUSED_PASTES) {
        SCOPED_TRACE(paste.name);
        ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "64"));
        const TextFile text(paste.offered);
        ChildProcess owner;
        ASSERT_TRUE(Own(session, paste.how, text, owner));
        session.PressKey(XK_v, {XK_Control_L});
        ASSERT_TRUE(WaitFor([&] { return Said(owner, paste.sent) >= paste.times; }))
            << owner.Output();
        const auto answered = std::chrono::steady_clock::now();
        session.TypeText("0");
        EXPECT_TRUE(WaitFor([&] {
            return BoxShows(session, WIDTH_BOX, "640") && BoxShows(session, HEIGHT_BOX, "360");
        }));
        std::printf("%s: the digit showed %lld ms after the answer\n", paste.name,
                    MillisecondsSince(answered));
        EXPECT_EQ(Said(owner, "lost"), 0) << "the program took the clipboard";
    }
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

struct PartsCase {
    const char* name;
    std::vector<std::string> how;
    std::string offered;
    const char* width;  // shown once the answer is read whole
    const char* height;
};

TEST(Clipboard, AnAnswerInPartsIsReadWhole) {
    const PartsCase cases[] = {
        {"three parts", {"parts", "3"}, "640x360", "640", "360"},
        {"60 KiB, the number in the last part",
         {"parts", "16384"},
         std::string(60 * 1024, ' ') + "1280x720",
         "1280",
         "720"},
    };
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    for (const PartsCase& paste : cases) {
        SCOPED_TRACE(paste.name);
        ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "5"));
        const TextFile text(paste.offered);
        ChildProcess owner;
        ASSERT_TRUE(Own(session, paste.how, text, owner));
        session.PressKey(XK_v, {XK_Control_L});
        EXPECT_TRUE(WaitFor([&] { return Said(owner, "answered") == 1; })) << owner.Output();
        EXPECT_TRUE(WaitFor([&] {
            return BoxShows(session, WIDTH_BOX, paste.width) &&
                   BoxShows(session, HEIGHT_BOX, paste.height);
        }));
    }
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// The owner answers when it likes (within the program's patience): keys are
// taken meanwhile, and the text applies once it arrives.
TEST(Clipboard, ALateAnswerAppliesWhenItArrives) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "64"));
    const TextFile text("1920x1080");
    ChildProcess owner;
    ASSERT_TRUE(Own(session, {"held"}, text, owner));
    session.PressKey(XK_v, {XK_Control_L});
    ASSERT_TRUE(WaitFor([&] { return Said(owner, "request") == 1; })) << owner.Output();
    session.TypeText("0");
    EXPECT_TRUE(WaitFor([&] {
        return BoxShows(session, WIDTH_BOX, "640") && BoxShows(session, HEIGHT_BOX, "360");
    }));
    kill(owner.Pid(), SIGUSR1);
    EXPECT_TRUE(WaitFor([&] { return Said(owner, "answered") == 1; })) << owner.Output();
    EXPECT_TRUE(WaitFor([&] {
        return BoxShows(session, WIDTH_BOX, "1920") && BoxShows(session, HEIGHT_BOX, "1080");
    }));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// Ctrl+V until the owner sees a request it has not seen: the program asks
// anew only once it has given up the paste it waited for.
::testing::AssertionResult PasteGivenUp(XSession& session, const ChildProcess& owner,
                                        int requestsBefore) {
    if (!WaitFor([&] {
            session.PressKey(XK_v, {XK_Control_L});
            return Said(owner, "request") > requestsBefore;
        })) {
        return ::testing::AssertionFailure() << "no new request: " << owner.Output();
    }
    return ::testing::AssertionSuccess();
}

// An owner that never answers, stops halfway, or trickles a byte at a time
// costs the program nothing it can see: the window answers at once, and the
// paste is given up within one bound for the whole of it, without touching
// the clipboard.
TEST(Clipboard, AnOwnerThatNeverAnswersFreezesNothingAndKeepsTheClipboard) {
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"silent"}, std::vector<std::string>{"stalled", "2"},
          std::vector<std::string>{"trickle"}}) {
        SCOPED_TRACE(how.front());
        XSession session;
        ASSERT_TRUE(session.Launch());
        ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "64"));
        const TextFile text("1920x1080");
        ChildProcess owner;
        ASSERT_TRUE(Own(session, how, text, owner));
        const auto pasted = std::chrono::steady_clock::now();
        session.PressKey(XK_v, {XK_Control_L});
        session.TypeText("0");
        EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "640"));
        const long long milliseconds = MillisecondsSince(pasted);
        ::testing::Test::RecordProperty("digit_after_ctrl_v_ms_" + how.front(),
                                        static_cast<int>(milliseconds));
        std::printf("%s owner: the digit showed %lld ms after Ctrl+V\n", how.front().c_str(),
                    milliseconds);
        EXPECT_EQ(Said(owner, "request"), 1) << owner.Output();
        EXPECT_TRUE(PasteGivenUp(session, owner, 1));
        EXPECT_TRUE(BoxShows(session, WIDTH_BOX, "640")) << "half an answer was applied";
        EXPECT_EQ(Said(owner, "lost"), 0) << "the program took the clipboard";
        // After a second of Ctrl+V presses, as from a held key.
        const auto quit = std::chrono::steady_clock::now();
        session.TypeText("q");
        EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
        std::printf("%s owner: q ended the program %lld ms after a second of Ctrl+V\n",
                    how.front().c_str(), MillisecondsSince(quit));
    }
}

// The paste crosses from the backend's module, with a C++ library of its
// own, into the program, and the copy the other way: under memcheck a
// session with a paste of a few hundred bytes makes no error.
TEST(Clipboard, APasteAndACopyUnderValgrindMakeNoMemoryError) {
    SessionOptions options;
    options.program = "valgrind";
    options.arguments = {"--quiet", "--error-exitcode=99", KESTRUM_BINARY};
    XSession session;
    ASSERT_TRUE(session.Launch(options));
    const TextFile text(std::string(300, ' ') + "1280x720");
    ChildProcess owner;
    ASSERT_TRUE(Own(session, {"whole"}, text, owner));
    session.PressKey(XK_v, {XK_Control_L});
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "720"));
    session.PressKey(XK_c, {XK_Control_L});
    EXPECT_TRUE(WaitFor([&] { return ReadClipboard(session) == "1280x720"; }));
    session.PressKey(XK_v, {XK_Control_L});
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// Code page 437 draws pictures for the control bytes; typed, they are text
// that is ignored, not the keys those bytes stand for.
TEST(Clipboard, TypedPicturesOfControlBytesChangeNothingAndLeaveTheClipboardAlone) {
    struct Picture {
        const char* name;
        const char* utf8;
    };
    const Picture pictures[] = {
        {"a heart, byte 3 as Ctrl+C", "\xE2\x99\xA5"},
        {"an inverse bullet, byte 8 as Backspace", "\xE2\x97\x98"},
        {"a black rectangle, byte 22 as Ctrl+V", "\xE2\x96\xAC"},
    };
    XSession session;
    ASSERT_TRUE(session.Launch());
    const TextFile text("4");
    ChildProcess owner;
    ASSERT_TRUE(Own(session, {"whole"}, text, owner));
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "12"));
        session.TypeText(std::string(picture.utf8) + "3");
        EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "123"));
        EXPECT_EQ(ReadClipboard(session), "4");
    }
    EXPECT_EQ(Said(owner, "lost"), 0) << "the program took the clipboard";
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// What another program is given for `requests`, as clipboard_requestor
// writes it.
std::string Requested(const XSession& session, const std::vector<std::string>& requests) {
    std::vector<std::string> arguments = {CLIPBOARD_REQUESTOR_BINARY};
    arguments.insert(arguments.end(), requests.begin(), requests.end());
    ChildProcess requestor;
    std::string error;
    if (!requestor.Start(arguments, {"DISPLAY=" + session.DisplayName()}, error)) {
        return "cannot run the clipboard requestor: " + error;
    }
    requestor.WaitForExit(DEFAULT_TIMEOUT);
    return requestor.Output();
}

// Width 1920 and Height 1080 with the ratio 16:9.
::testing::AssertionResult ShowFullHd(XSession& session) {
    if (!TypeInto(session, RATIO_W_BOX, "16") || !TypeInto(session, RATIO_H_BOX, "9") ||
        !TypeInto(session, WIDTH_BOX, "1920") || !EventuallyShows(session, HEIGHT_BOX, "1080")) {
        return ::testing::AssertionFailure() << "the boxes do not show 1920 and 1080";
    }
    return ::testing::AssertionSuccess();
}

// 1920x1080 on the clipboard by Ctrl+C as `copy` sends it.
::testing::AssertionResult CopyFullHd(XSession& session, const std::function<void()>& copy) {
    const ::testing::AssertionResult shown = ShowFullHd(session);
    if (!shown) {
        return shown;
    }
    copy();
    if (!WaitFor([&] { return ReadClipboard(session) == "1920x1080"; })) {
        return ::testing::AssertionFailure() << "not copied: " << ReadClipboard(session);
    }
    return ::testing::AssertionSuccess();
}

// A request stamped before the program took the selection is refused; the
// stamp is the time the program gives as TIMESTAMP, which must be a real
// time of the server's also where the key that copied carried none.
TEST(Clipboard, TheCopyIsServedInEachFormItIsOfferedAsToRequestsMadeWhileItIsOurs) {
    struct Served {
        std::vector<std::string> requests;
        std::string answer;
    };
    const Served served[] = {
        {{"TARGETS"},
         "TARGETS: ATOM TARGETS TIMESTAMP MULTIPLE UTF8_STRING STRING TEXT "
         "text/plain;charset=utf-8\n"},
        {{"UTF8_STRING"}, "UTF8_STRING: UTF8_STRING 1920x1080\n"},
        {{"STRING"}, "STRING: STRING 1920x1080\n"},
        {{"TEXT"}, "TEXT: UTF8_STRING 1920x1080\n"},
        {{"text/plain;charset=utf-8"},
         "text/plain;charset=utf-8: text/plain;charset=utf-8 1920x1080\n"},
        {{"image/png"}, "image/png: refused\n"},
        {{"UTF8_STRING@owned", "UTF8_STRING@before", "TARGETS@before"},
         "UTF8_STRING@owned: UTF8_STRING 1920x1080\nUTF8_STRING@before: refused\n"
         "TARGETS@before: refused\n"},
        {{"MULTIPLE:UTF8_STRING,image/png,TARGETS,STRING"},
         "MULTIPLE UTF8_STRING: UTF8_STRING 1920x1080\nMULTIPLE image/png: refused\n"
         "MULTIPLE TARGETS: ATOM TARGETS TIMESTAMP MULTIPLE UTF8_STRING STRING TEXT "
         "text/plain;charset=utf-8\nMULTIPLE STRING: STRING 1920x1080\n"},
        // The inner MULTIPLE names the outer list itself.
        {{"MULTIPLE:MULTIPLE,UTF8_STRING"},
         "MULTIPLE MULTIPLE: refused\nMULTIPLE UTF8_STRING: UTF8_STRING 1920x1080\n"},
    };
    struct Copy {
        const char* name;
        std::function<void(XSession&)> send;
    };
    const Copy copies[] = {
        {"typed", [](XSession& session) { session.PressKey(XK_c, {XK_Control_L}); }},
        {"sent by another program",
         [](XSession& session) { session.SendSyntheticKey(XK_c, true); }},
    };
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.name);
        XSession session;
        ASSERT_TRUE(session.Launch());
        ASSERT_TRUE(CopyFullHd(session, [&] { copy.send(session); }));
        for (const Served& answer : served) {
            EXPECT_EQ(Requested(session, answer.requests), answer.answer);
        }
        const std::string stamp = Requested(session, {"TIMESTAMP"});
        const std::string prefix = "TIMESTAMP: INTEGER ";
        ASSERT_EQ(stamp.rfind(prefix, 0), 0U) << stamp;
        EXPECT_NE(std::stoul(stamp.substr(prefix.size())), 0UL) << "CurrentTime is no time";
        session.TypeText("q");
        EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
    }
}

// Once another program owns the clipboard, Ctrl+V pastes its text: after it
// took the selection from the program, and after it took it while a copy
// was on its way, whose claim, stamped earlier, the server then ignores.
TEST(Clipboard, PasteTakesTheTextOfTheProgramThatOwnsTheClipboardLast) {
    for (const bool copyOnItsWay : {false, true}) {
        SCOPED_TRACE(copyOnItsWay ? "taken while a copy was on its way" : "taken after a copy");
        XSession session;
        ASSERT_TRUE(session.Launch());
        ChildProcess xclip;
        if (copyOnItsWay) {
            ASSERT_TRUE(ShowFullHd(session));
            // Both keys are read at once, after the other program took the
            // clipboard: the copy is stamped with its own key's time, not
            // with the paste's.
            session.SignalProgram(SIGSTOP);
            session.PressKey(XK_c, {XK_Control_L});
            ASSERT_TRUE(Offer(session, "640", xclip));
            session.PressKey(XK_v, {XK_Control_L});
            session.SignalProgram(SIGCONT);
        } else {
            ASSERT_TRUE(CopyFullHd(session, [&] { session.PressKey(XK_c, {XK_Control_L}); }));
            ASSERT_TRUE(Offer(session, "640", xclip));
            session.PressKey(XK_v, {XK_Control_L});
        }
        EXPECT_TRUE(WaitFor([&] {
            return BoxShows(session, WIDTH_BOX, "640") && BoxShows(session, HEIGHT_BOX, "360");
        }));
        EXPECT_EQ(ReadClipboard(session), "640");
        session.TypeText("q");
        EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
    }
}

// At q the copy goes to a clipboard manager, which serves it once the
// program is gone; the program waits for the manager only as long as it
// runs and answers, and not beyond its patience of a second, and not at all
// where the manager has read the copy already.
TEST(Clipboard, TheCopyOutlivesTheProgramWhereAClipboardManagerTakesIt) {
    struct Manager {
        const char* name;
        std::vector<std::string> how;  // empty for none
        bool keeps;
        bool waitedFor;  // a manager that may store the copy yet
    };
    const Manager managers[] = {
        {"no manager", {}, false, false},
        {"a manager that saves", {"manager"}, true, true},
        {"a manager that never answers", {"deaf-manager"}, false, true},
        {"a manager that read the copy and never answers", {"reading-manager"}, false, false},
    };
    for (const Manager& manager : managers) {
        SCOPED_TRACE(manager.name);
        XSession session;
        ASSERT_TRUE(session.Launch());
        ChildProcess managing;
        if (!manager.how.empty()) {
            ASSERT_TRUE(Own(session, manager.how, TextFile(""), managing));
        }
        ASSERT_TRUE(CopyFullHd(session, [&] { session.PressKey(XK_c, {XK_Control_L}); }));
        if (!manager.waitedFor && !manager.how.empty()) {
            kill(managing.Pid(), SIGUSR1);
            ASSERT_TRUE(WaitFor([&] { return Said(managing, "read: 1920x1080") == 1; }))
                << managing.Output();
        }
        const auto quit = std::chrono::steady_clock::now();
        session.TypeText("q");
        ASSERT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
        const long long milliseconds = MillisecondsSince(quit);
        std::printf("%s: q ended the program in %lld ms\n", manager.name, milliseconds);
        if (!manager.waitedFor) {
            // A wait as long as the patience would be a freeze for nothing.
            EXPECT_LT(milliseconds, 1000);
        } else {
            EXPECT_EQ(Said(managing, "save"), 1) << managing.Output();
        }
        if (manager.keeps) {
            EXPECT_EQ(Said(managing, "saved"), 1) << managing.Output();
            EXPECT_NE(managing.Output().find("targets: TARGETS TIMESTAMP MULTIPLE UTF8_STRING"),
                      std::string::npos)
                << managing.Output();
            EXPECT_EQ(ReadClipboard(session), "1920x1080");
        }
    }
}

// A size and a decimal ratio, offered by another program, carry their
// proportion: the size sets both sizes and its ratio in lowest terms, the
// ratio is scaled to whole numbers and reduced.
TEST(Clipboard, PastedSizeAndDecimalRatioSetTheProportion) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    {
        ChildProcess xclip;
        ASSERT_TRUE(Offer(session, "1366x768", xclip));
        session.PressKey(XK_v, {XK_Control_L});
        EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1366"));
        EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "768"));
        EXPECT_TRUE(EventuallyShows(session, RATIO_W_BOX, "683"));
        EXPECT_TRUE(EventuallyShows(session, RATIO_H_BOX, "384"));
    }
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1998"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1123"));  // 1998 * 384 / 683
    session.PressKey(XK_Tab);
    session.PressKey(XK_Tab);
    {
        ChildProcess xclip;
        ASSERT_TRUE(Offer(session, "1.85 : 1", xclip));
        session.PressKey(XK_v, {XK_Control_L});
        EXPECT_TRUE(EventuallyShows(session, RATIO_W_BOX, "37"));
        EXPECT_TRUE(EventuallyShows(session, RATIO_H_BOX, "20"));
        EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
        EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1998"));
    }
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

}  // namespace
