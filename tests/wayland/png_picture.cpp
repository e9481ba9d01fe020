#include "png_picture.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int COLOUR_RGB = 2;
constexpr int COLOUR_RGBA = 6;

// The caller makes sure that four bytes are there. The first is widened to unsigned before its
// shift, since 24 places could overflow an int; 00 00 05 00 gives 1280.
uint32_t BigEndian(const std::string& data, size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// Picks the neighbour closest to left + up - upLeft. For 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and up wins. Ties must go to left, then up, as the encoder did it.
int Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    return toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
}

// Undoes each row's filter in place; false on a filter PNG does not define.
bool Unfilter(std::string& rows, size_t stride, int height, int bytesPerPixel) {
    // The first row has none above it and is predicted from zeros.
    std::string previous(stride, '\0');
    for (int y = 0; y < height; ++y) {
        // A filter byte precedes the stride bytes of a row, so with a stride of 12 row 2 starts at
        // 26.
        const size_t start = static_cast<size_t>(y) * (stride + 1);
        const int filter = static_cast<unsigned char>(rows[start]);
        auto* row = reinterpret_cast<unsigned char*>(&rows[start + 1]);
        const auto* up = reinterpret_cast<const unsigned char*>(previous.data());
        for (size_t x = 0; x < stride; ++x) {
            // The same channel of the pixel before, already restored because the row is worked on
            // from left to right; the first pixel has zeros there.
            const int left = x >= static_cast<size_t>(bytesPerPixel) ? row[x - bytesPerPixel] : 0;
            const int upLeft = x >= static_cast<size_t>(bytesPerPixel) ? up[x - bytesPerPixel] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up[x];
                    break;
                case 3:
                    // The sum is an int and does not wrap: 200 and 100 average to 150.
                    predicted = (left + up[x]) / 2;
                    break;
                case 4:
                    predicted = Paeth(left, up[x], upLeft);
                    break;
                default:
                    return false;
            }
            // Filters work modulo 256: 200 + 100 is stored as 44.
            row[x] = static_cast<unsigned char>(row[x] + predicted);
        }
        previous.assign(reinterpret_cast<const char*>(row), stride);
    }
    return true;
}

void AppendBigEndian(std::string& data, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        data += static_cast<char>(value >> shift & 0xFF);
    }
}

// The CRC covers the chunk's kind and data, not its length.
void AppendChunk(std::string& png, const std::string& kind, const std::string& data) {
    AppendBigEndian(png, static_cast<uint32_t>(data.size()));
    const std::string covered = kind + data;
    png += covered;
    AppendBigEndian(png, static_cast<uint32_t>(crc32(
                             0, reinterpret_cast<const Bytef*>(covered.data()), covered.size())));
}

}  // namespace

Picture ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (data.size() < sizeof(SIGNATURE) ||
        data.compare(0, sizeof(SIGNATURE), reinterpret_cast<const char*>(SIGNATURE),
                     sizeof(SIGNATURE)) != 0) {
        return Picture();
    }
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::string compressed;
    // Besides its data a chunk has 12 bytes: length, kind and checksum, 4 each. An IHDR of 13 data
    // bytes at 8 puts the next chunk at 33.
    for (size_t at = sizeof(SIGNATURE); at + 12 <= data.size();) {
        const uint32_t length = BigEndian(data, at);
        const std::string kind = data.substr(at + 4, 4);
        // A length that runs past the end of the file means it was cut short.
        if (at + 12 + length > data.size()) {
            return Picture();
        }
        if (kind == "IHDR" && length >= 13) {
            width = static_cast<int>(BigEndian(data, at + 8));
            height = static_cast<int>(BigEndian(data, at + 12));
            const int depth = static_cast<unsigned char>(data[at + 16]);
            const int colour = static_cast<unsigned char>(data[at + 17]);
            const int interlace = static_cast<unsigned char>(data[at + 20]);
            if (depth != 8 || interlace != 0 || (colour != COLOUR_RGB && colour != COLOUR_RGBA)) {
                return Picture();
            }
            bytesPerPixel = colour == COLOUR_RGB ? 3 : 4;
        } else if (kind == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream, split at arbitrary places, so they
            // are joined before inflating.
            compressed += data.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const size_t stride = static_cast<size_t>(width) * bytesPerPixel;
    std::string rows((stride + 1) * height, '\0');
    // Holds the room in `rows` going in and the bytes written coming out; a stream of any other
    // length than the header implies is refused.
    uLongf size = rows.size();
    if (bytesPerPixel == 0 ||
        uncompress(reinterpret_cast<Bytef*>(&rows[0]), &size,
                   reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
        size != rows.size() || !Unfilter(rows, stride, height, bytesPerPixel)) {
        return Picture();
    }
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(
            rows.data() + static_cast<size_t>(y) * (stride + 1) + 1);
        for (int x = 0; x < width; ++x) {
            // Stepping by bytesPerPixel passes over the alpha byte; 255, 128, 0 becomes 0xFF8000.
            const unsigned char* pixel = row + static_cast<size_t>(x) * bytesPerPixel;
            picture.pixels.push_back(
                static_cast<uint32_t>(pixel[0] << 16 | pixel[1] << 8 | pixel[2]));
        }
    }
    return picture;
}

bool WritePng(const std::string& path, const Picture& picture) {
    constexpr int SUB_FILTER = 1;
    std::string rows;
    for (int y = 0; y < picture.height; ++y) {
        rows += static_cast<char>(SUB_FILTER);
        uint32_t left = 0;
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.At(x, y);
            for (const int shift : {16, 8, 0}) {
                rows += static_cast<char>(((pixel >> shift) - (left >> shift)) & 0xFF);
            }
            left = pixel;
        }
    }
    std::string compressed(compressBound(rows.size()), '\0');
    uLongf size = compressed.size();
    if (compress2(reinterpret_cast<Bytef*>(&compressed[0]), &size,
                  reinterpret_cast<const Bytef*>(rows.data()), rows.size(),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return false;
    }
    compressed.resize(size);
    std::string header;
    AppendBigEndian(header, static_cast<uint32_t>(picture.width));
    AppendBigEndian(header, static_cast<uint32_t>(picture.height));
    header += std::string{8, COLOUR_RGB, 0, 0, 0};  // depth, colour, compression, filter, interlace
    std::string png(reinterpret_cast<const char*>(SIGNATURE), sizeof(SIGNATURE));
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file << png;
    return static_cast<bool>(file.flush());
}
