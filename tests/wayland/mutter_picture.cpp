// Takes the README's picture of the program under mutter: nested on a
// private X server, the window where mutter first places it, with the
// focus, on mutter's own background, the pointer off it. With --check it
// compares instead of writing, so that the picture stays what mutter shows.
// The credit line carries the month of the build, so its rows are left out
// of the comparison.
//
// Usage: mutter_picture OUTPUT.png | --check COMMITTED.png
#include <cstdio>
#include <cstring>
#include <string>

#include "mutter_session.h"
#include "png_picture.h"
#include "screen/title_bar.h"

namespace {

// The output's top left corner, which holds the window with room around it.
constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 400;
constexpr int CREDIT_TOP = 160;  // in the picture, text row 11
constexpr int CREDIT_BOTTOM = 175;

// The output's corner once the program's bar shows the look with the focus,
// its picture in the client area at `view`; empty where it does not show.
Picture TakePicture(MutterSession& session, View& view) {
    Raster drawn;
    Picture bar;
    const bool shown = WaitFor([&] {
        if (!session.FindView(view)) {
            return false;
        }
        DrawTitleBar(drawn, view.width, view.title, true);
        bar = session.CaptureAbove(TITLE_BAR_HEIGHT);
        return bar.pixels == drawn.pixels;
    });
    return shown ? Crop(session.CaptureOutput(), 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT) : Picture();
}

// The pixels where the two differ, the credit line's rows left out; -1
// where their sizes do.
int Differences(const Picture& shown, const Picture& committed, const View& view) {
    if (shown.width != committed.width || shown.height != committed.height) {
        return -1;
    }
    int count = 0;
    for (int y = 0; y < shown.height; ++y) {
        if (y >= view.y + CREDIT_TOP && y <= view.y + CREDIT_BOTTOM) {
            continue;
        }
        for (int x = 0; x < shown.width; ++x) {
            count += shown.At(x, y) != committed.At(x, y) ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s OUTPUT.png | --check COMMITTED.png\n", argv[0]);
        return 2;
    }
    const std::string path = argv[argc - 1];
    MutterSession session(true);
    const ::testing::AssertionResult launched = session.Launch();
    View view;
    const Picture shown = launched ? TakePicture(session, view) : Picture();
    if (shown.pixels.empty()) {
        std::fprintf(stderr, "no picture of the program under mutter: %s\n", launched.message());
        return 1;
    }
    if (!check) {
        return WritePng(path, shown) ? 0 : 1;
    }
    // What mutter shows settles after the bar does, such as the pointer
    // moving off the window.
    const Picture committed = ReadPng(path);
    int differing = Differences(shown, committed, view);
    WaitFor([&] {
        differing = Differences(Crop(session.CaptureOutput(), 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT),
                                committed, view);
        return differing == 0;
    });
    if (differing != 0) {
        std::fprintf(stderr,
                     "%s is not what mutter shows (%d pixels differ); rebuild it with "
                     "mutter_picture %s\n",
                     path.c_str(), differing, path.c_str());
        return 1;
    }
    return 0;
}
