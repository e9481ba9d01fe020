/*
 * Copies a rectangle out of a picture row by row, after checking that it lies wholly inside;
 * otherwise the result has zero size and no pixels.
 */
#include "picture.h"

Picture Crop(const Picture& picture, int x, int y, int width, int height) {
    Picture area;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > picture.width ||
        y + height > picture.height) {
        return area;
    }
    area.width = width;
    area.height = height;
    for (int row = y; row < y + height; ++row) {
        const auto first = picture.pixels.begin() + static_cast<size_t>(row) * picture.width + x;
        area.pixels.insert(area.pixels.end(), first, first + width);
    }
    return area;
}
