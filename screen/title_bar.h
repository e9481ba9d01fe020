// The title bar a window draws for itself where the compositor draws none:
// a strip as wide as the picture, in picture pixels, enlarged by the backend
// at the picture's own factor. The drawing and what lies under a point,
// without any window system.
#pragma once

#include <string>

#include "raster.h"

// One row of glyphs and a margin above and below it.
constexpr int TITLE_BAR_HEIGHT = 20;
// The close button is the bar's square at its right end.
constexpr int TITLE_BAR_CLOSE_WIDTH = TITLE_BAR_HEIGHT;

enum class TitleBarPart { Outside, Title, Close };

// The bar at `width` picture pixels, the UTF-8 `title` centred in the
// program's glyphs, in the active window's colours or the inactive one's.
void DrawTitleBar(Raster& bar, int width, const std::string& title, bool active);
// What of a bar `width` wide lies at bar pixel (x, y).
TitleBarPart TitleBarPartAt(int width, int x, int y);
