// What a test reads back of the program's window, whichever server or
// compositor shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The window's client area, 0x00RRGGBB row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// The area (x, y, width, height) of `picture`, empty where it does not lie inside.
Picture Crop(const Picture& picture, int x, int y, int width, int height);
