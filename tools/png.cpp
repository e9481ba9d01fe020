/*
 * Builds an indexed PNG in memory and writes it to disk. IndexedPng puts the signature first, then
 * passes each chunk through AppendChunk, which adds the length and checksum. The pixel rows are
 * first wrapped by ZlibStored, which copies them uncompressed, so the same input gives the same
 * bytes.
 */
#include "png.h"

#include <algorithm>
#include <cstdio>

namespace {

using Bytes = std::vector<uint8_t>;

// A stored block gives its length in 16 bits, so longer data has to be split.
constexpr size_t STORED_BLOCK_LIMIT = 65535;

void AppendBigEndian32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void AppendLittleEndian16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Runs from `begin` to the end of `data`, which lets AppendChunk checksum a chunk in place, before
// its CRC is appended.
uint32_t Crc32(const Bytes& data, size_t begin) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = begin; i < data.size(); ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFF;
}

uint32_t Adler32(const Bytes& data) {
    constexpr uint32_t MODULUS = 65521;
    uint32_t low = 1;
    uint32_t high = 0;
    for (const uint8_t byte : data) {
        // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
        // result.
        low = (low + byte) % MODULUS;
        high = (high + low) % MODULUS;
    }
    return (high << 16) | low;
}

// The CRC covers the chunk type and data, not the length.
void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    AppendBigEndian32(png, static_cast<uint32_t>(data.size()));
    const size_t typeStart = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    AppendBigEndian32(png, Crc32(png, typeStart));
}

Bytes ZlibStored(const Bytes& raw) {
    Bytes out = {0x78, 0x01};  // deflate, 32 KiB window, no preset dictionary
    size_t at = 0;
    // The body runs at least once, so empty input still gets a final block. 70000 bytes give a
    // block of 65535 with flag 0, then one of 4465 with flag 1.
    do {
        const size_t length = std::min(STORED_BLOCK_LIMIT, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);  // BFINAL, and BTYPE 00: stored
        AppendLittleEndian16(out, static_cast<uint32_t>(length));
        // Decoders check the length against its complement: 0x1171 is followed by 0xEE8E.
        AppendLittleEndian16(out, static_cast<uint32_t>(~length & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<long>(at),
                   raw.begin() + static_cast<long>(at + length));
        at += length;
    } while (at < raw.size());
    AppendBigEndian32(out, Adler32(raw));
    return out;
}

}  // namespace

Bytes IndexedPng(int width, int height, const std::vector<uint32_t>& palette,
                 const std::vector<uint8_t>& indices) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    Bytes header;
    AppendBigEndian32(header, static_cast<uint32_t>(width));
    AppendBigEndian32(header, static_cast<uint32_t>(height));
    constexpr uint8_t BIT_DEPTH = 8;
    constexpr uint8_t INDEXED_COLOUR = 3;
    header.insert(header.end(), {BIT_DEPTH, INDEXED_COLOUR, 0, 0, 0});  // no interlace
    AppendChunk(png, "IHDR", header);

    Bytes colours;
    Bytes alpha;
    // Entry i of both chunks describes palette colour i: 0xFF102030 gives 10 20 30 in PLTE and FF
    // in tRNS. PNG requires PLTE before tRNS, and both before IDAT.
    for (const uint32_t argb : palette) {
        colours.insert(colours.end(),
                       {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                        static_cast<uint8_t>(argb)});
        alpha.push_back(static_cast<uint8_t>(argb >> 24));
    }
    AppendChunk(png, "PLTE", colours);
    AppendChunk(png, "tRNS", alpha);

    Bytes rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);  // filter type None
        // `indices` must hold at least width * height entries, as each row is copied unchecked.
        const auto row = indices.begin() + static_cast<long>(y) * width;
        rows.insert(rows.end(), row, row + width);
    }
    AppendChunk(png, "IDAT", ZlibStored(rows));
    AppendChunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::string& path, const Bytes& png) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first in the test so that the file is closed even after a short write. It also
    // flushes buffered data, so a full disk may show up only here.
    if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}
