// The clipboard keys on a real X server: Ctrl+C offers the size to other
// programs, Ctrl+V takes what another program offers. xclip plays the other
// program.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "panel_view.h"
#include "x_session.h"

namespace {

// What another program reads from the CLIPBOARD selection.
std::string ReadClipboard(const XSession& session) {
    ChildProcess xclip;
    std::string error;
    if (!xclip.Start({"xclip", "-selection", "clipboard", "-o"},
                     {"DISPLAY=" + session.DisplayName()}, error)) {
        return "cannot run xclip: " + error;
    }
    xclip.WaitForExit(DEFAULT_TIMEOUT);
    return xclip.Output();
}

// Puts `text` on the CLIPBOARD selection from a program that serves it in
// the foreground until `xclip` is destroyed.
::testing::AssertionResult Offer(const XSession& session, const std::string& text,
                                 ChildProcess& xclip) {
    const std::string path =
        ::testing::TempDir() + "kestrum_clipboard_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    if (!xclip.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", path},
                     {"DISPLAY=" + session.DisplayName()}, error)) {
        return ::testing::AssertionFailure() << "cannot run xclip: " << error;
    }
    const bool offered = WaitFor([&] { return ReadClipboard(session) == text; });
    std::remove(path.c_str());
    if (!offered) {
        return ::testing::AssertionFailure() << "xclip does not offer the text: " << xclip.Output();
    }
    return ::testing::AssertionSuccess();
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
};

TEST(Clipboard, PasteReplacesTheEntryAndAppliesIt) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    for (const PasteCase& paste : PASTE_CASES) {
        SCOPED_TRACE(paste.name);
        ASSERT_TRUE(TypeInto(session, paste.box, paste.typedBefore));
        ChildProcess xclip;
        ASSERT_TRUE(Offer(session, paste.offered, xclip));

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

}  // namespace
