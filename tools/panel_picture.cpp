// Draws the window as the README shows it: the real calculator on the
// in-memory window, after the worked example typed with the keyboard alone,
// written as an indexed-colour PNG. With --check it compares instead of
// writing, so that the picture stays what the program draws. The credit
// line carries the month of the build, so its row is left out of the
// comparison.
//
// With --steps it draws what a given use leaves instead, for the tests of
// other window systems to compare with: each step a left click at picture
// pixel @X,Y, the clipboard's owner offering =TEXT, or keys, one a pass,
// as the window queues them.
//
// Usage: panel_picture OUTPUT.png | --check COMMITTED.png | --steps OUTPUT.png [STEP]...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/calculator.h"
#include "tests/support/memory_window.h"
#include "tools/png.h"

namespace {

// Tab, Tab, 16, Tab, 9, Tab, 1920: one key a pass, as the window queues
// them.
void TypeTheWorkedExample() {
    for (const char* key : {"\t", "\t", "1", "6", "\t", "9", "\t", "1", "9", "2", "0"}) {
        TypeKey(key);
        RunPass();
    }
    RunPass();
}

constexpr int CREDIT_TOP = 160;  // text row 11
constexpr int CREDIT_BOTTOM = 175;

struct Picture {
    int width = 0;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices;
};

void TakeSteps(int count, char** steps) {
    RunPass();
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        if (std::sscanf(steps[i], "@%d,%d", &x, &y) == 2) {
            TapLeftButton(x, y);
            RunPass();
            continue;
        }
        if (steps[i][0] == '=') {
            MemoryWindow().clipboard = steps[i] + 1;
            continue;
        }
        // A key polled at the end of one pass is handled by the next.
        for (const char* key = steps[i]; *key != '\0'; ++key) {
            TypeKey(std::string(1, *key));
            RunPass();
        }
        RunPass();
    }
    RunPass();
}

Picture Draw(int stepCount, char** steps) {
    UseMemoryWindow();
    StartUp();
    if (steps == nullptr) {
        TypeTheWorkedExample();
    } else {
        TakeSteps(stepCount, steps);
    }
    const Raster& screen = MemoryWindow().window->framebuffer;
    Picture picture;
    picture.width = screen.width;
    std::vector<uint32_t>& palette = picture.palette;
    std::vector<uint8_t>& indices = picture.indices;
    for (const uint32_t rgb : screen.pixels) {
        const uint32_t argb = 0xFF000000 | rgb;
        size_t index = 0;
        while (index < palette.size() && palette[index] != argb) {
            ++index;
        }
        if (index == palette.size()) {
            palette.push_back(argb);
        }
        indices.push_back(static_cast<uint8_t>(index));
    }
    return picture;
}

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The filter bytes and indices of a PNG as IndexedPng writes it: one IDAT
// chunk of stored deflate blocks. Empty for anything else.
std::vector<uint8_t> StoredRows(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> rows;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = BigEndian32(png, at);
        if (at + 12 + length > png.size()) {
            return {};
        }
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            // The zlib header, then blocks of a flag byte, a length and its
            // complement; the Adler-32 ends the stream.
            size_t block = at + 8 + 2;
            const size_t end = at + 8 + length - 4;
            while (block + 5 <= end) {
                const size_t size = png[block + 1] | static_cast<size_t>(png[block + 2]) << 8;
                block += 5;
                if (block + size > end) {
                    return {};
                }
                rows.insert(rows.end(), png.begin() + static_cast<long>(block),
                            png.begin() + static_cast<long>(block + size));
                block += size;
            }
        }
        at += 12 + length;
    }
    return rows;
}

// Every row but the credit line's, filter byte included.
std::vector<uint8_t> WithoutTheCredit(std::vector<uint8_t> rows, int width) {
    const size_t stride = static_cast<size_t>(width) + 1;
    if (rows.size() < (CREDIT_BOTTOM + 1) * stride) {
        return rows;
    }
    rows.erase(rows.begin() + static_cast<long>(CREDIT_TOP * stride),
               rows.begin() + static_cast<long>((CREDIT_BOTTOM + 1) * stride));
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    const bool steps = argc >= 3 && std::strcmp(argv[1], "--steps") == 0;
    if (argc != 2 && !check && !steps) {
        std::fprintf(
            stderr, "usage: %s OUTPUT.png | --check COMMITTED.png | --steps OUTPUT.png [STEP]...\n",
            argv[0]);
        return 2;
    }
    const Picture picture = steps ? Draw(argc - 3, argv + 3) : Draw(0, nullptr);
    const int height = static_cast<int>(picture.indices.size()) / picture.width;
    const std::vector<uint8_t> png =
        IndexedPng(picture.width, height, picture.palette, picture.indices);
    if (!check) {
        return WritePng(argv[steps ? 2 : 1], png) ? 0 : 1;
    }
    std::ifstream committed(argv[2], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(committed),
                                     std::istreambuf_iterator<char>()};
    // Up to the image data, header and palette must match byte for byte.
    const size_t header = 8 + 25 + 12 + 3 * picture.palette.size() + 12 + picture.palette.size();
    const bool same = bytes.size() == png.size() &&
                      std::equal(png.begin(), png.begin() + header, bytes.begin()) &&
                      WithoutTheCredit(StoredRows(bytes), picture.width) ==
                          WithoutTheCredit(StoredRows(png), picture.width);
    if (!same) {
        std::fprintf(stderr, "panel_picture: %s differs from what the program draws\n", argv[2]);
        return 1;
    }
    return 0;
}
