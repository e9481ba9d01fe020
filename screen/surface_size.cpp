#include "surface_size.h"

#include <algorithm>

#include "scale.h"

namespace {

int CeilingDivision(int dividend, int divisor) {
    return (dividend + divisor - 1) / divisor;
}

// The buffer pixels a surface of `units` covers at a fractional scale.
int BufferPixels(int units, int scale120) {
    return (units * scale120 + SCALE_DENOMINATOR / 2) / SCALE_DENOMINATOR;
}

// The surface units whose buffer holds `pixels`: rounded up, so that it holds
// every picture pixel.
int SurfaceUnits(int pixels, int scale120) {
    // 641 pixels at 150 are 512.8 units, so 513, whose buffer is again 641 pixels.
    return CeilingDivision(pixels * SCALE_DENOMINATOR, scale120);
}

// The output's own pixels where the configured units are them rounded down
// at `outputScale`; else what the units cover.
int AvailablePixels(int units, int outputScale, int outputPixels) {
    const int covered = units * outputScale;
    return outputPixels > covered && outputPixels < covered + outputScale ? outputPixels : covered;
}

}  // namespace

SurfaceSize SizeSurface(const SurfaceScales& scales) {
    const int pictureWidth = std::max(scales.pictureWidth, 1);
    const int pictureHeight = std::max(scales.pictureHeight, 1);
    const int outputScale = std::max(scales.outputScale, 1);
    const int scale120 = scales.scale120;
    const bool fractional = scale120 > 0;
    SurfaceSize size;
    if (scales.fullScreenWidth > 0 && scales.fullScreenHeight > 0) {
        const int availableWidth =
            fractional ? BufferPixels(scales.fullScreenWidth, scale120)
                       : AvailablePixels(scales.fullScreenWidth, outputScale, scales.outputWidth);
        const int availableHeight =
            fractional ? BufferPixels(scales.fullScreenHeight, scale120)
                       : AvailablePixels(scales.fullScreenHeight, outputScale, scales.outputHeight);
        if (fractional) {
            size.surfaceWidth =
                std::min(scales.fullScreenWidth, SurfaceUnits(availableWidth, scale120));
            size.surfaceHeight =
                std::min(scales.fullScreenHeight, SurfaceUnits(availableHeight, scale120));
        } else {
            // A buffer the buffer scale divides, a pixel or two wider where
            // the output is not.
            size.bufferScale = outputScale;
            size.surfaceWidth = CeilingDivision(availableWidth, outputScale);
            size.surfaceHeight = CeilingDivision(availableHeight, outputScale);
        }
    } else {
        const int desktopFactor =
            fractional ? NearestWholeScale(static_cast<double>(scale120) / SCALE_DENOMINATOR)
                       : outputScale;
        const int factor = scales.userScale > 0 ? scales.userScale : desktopFactor;
        const int width = pictureWidth * factor;
        const int height = pictureHeight * factor;
        const int titleBar = std::max(scales.titleBarHeight, 0) * factor;
        if (fractional) {
            size.surfaceWidth = SurfaceUnits(width, scale120);
            size.surfaceHeight = SurfaceUnits(height, scale120);
            size.titleBarSurfaceHeight = SurfaceUnits(titleBar, scale120);
            size.titleBarBufferHeight = BufferPixels(size.titleBarSurfaceHeight, scale120);
        } else {
            size.bufferScale = outputScale;
            size.surfaceWidth = CeilingDivision(width, outputScale);
            size.surfaceHeight = CeilingDivision(height, outputScale);
            size.titleBarSurfaceHeight = CeilingDivision(titleBar, outputScale);
            size.titleBarBufferHeight = size.titleBarSurfaceHeight * outputScale;
        }
    }
    size.bufferWidth = fractional ? BufferPixels(size.surfaceWidth, scale120)
                                  : size.surfaceWidth * size.bufferScale;
    size.bufferHeight = fractional ? BufferPixels(size.surfaceHeight, scale120)
                                   : size.surfaceHeight * size.bufferScale;
    size.placement = PlacePicture(size.bufferWidth, size.bufferHeight, pictureWidth, pictureHeight);
    return size;
}
