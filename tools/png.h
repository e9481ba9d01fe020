// Indexed-colour PNG files without a compression library: the image data goes
// into stored (uncompressed) deflate blocks, so the bytes are the same
// wherever they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `palette` holds 0xAARRGGBB colours, at most 256; `indices` one entry a
// pixel, row by row.
std::vector<uint8_t> IndexedPng(int width, int height, const std::vector<uint32_t>& palette,
                                const std::vector<uint8_t>& indices);
// Writes `png` to `path`; false, with the reason on standard error, if it
// cannot.
bool WritePng(const std::string& path, const std::vector<uint8_t>& png);
