// A desktop's own scale, which may be fractional, as the whole factor the
// picture is enlarged by; for the backends, whatever window system gives it.
#pragma once

#include <string>

// The whole factor nearest `scale`, halves up, since a desktop set to 150 %
// asks for larger text, which the factor below would not give; held within
// MIN_SCALE to MAX_SCALE, and MIN_SCALE where `scale` is not a number.
int NearestWholeScale(double scale);

// A scale the user wrote, such as GDK_SCALE: a decimal number of digits and
// a point whose nearest whole factor is from MIN_SCALE to MAX_SCALE gives
// that factor; any other text 0.
int ParseDesktopScale(const std::string& text);
