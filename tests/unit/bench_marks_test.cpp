// The bench times the program and its floor X client to the first frame by
// reading a few marks back from the screen; they must be what the program's
// first pass draws, or the bench would wait for a picture that never comes.
#include "bench/first_frame.h"
#include "calculator_fixture.h"

namespace {

using BenchMarksTest = CalculatorTest;

TEST_F(BenchMarksTest, AreWhatTheFirstPassDraws) {
    Pass();
    for (const PictureArea& mark : FIRST_FRAME_MARKS) {
        for (int y = mark.y; y < mark.y + mark.height; ++y) {
            for (int x = mark.x; x < mark.x + mark.width; ++x) {
                EXPECT_EQ(ScreenPixel(x, y), FirstFramePixel(x, y)) << "(" << x << "," << y << ")";
            }
        }
    }
}

}  // namespace
