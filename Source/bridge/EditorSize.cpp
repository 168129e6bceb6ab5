/*
 * Fits the editor window to the screen: a wanted scale is limited to the allowed range and the
 * work area, then turned into whole pixels. windowSize doesn't clamp, so its scale must already be
 * limited.
 */
#include "EditorSize.h"

#include <cmath>

namespace vorn::editorsize
{
double clampScale (double scale)
{
    if (! std::isfinite (scale))
        return std::isnan (scale) ? 1.0 : (scale > 0 ? maxScale : minScale);
    return juce::jlimit (minScale, maxScale, scale);
}

double percentOf (double scale)
{
    return std::round (clampScale (scale) * 1000.0) / 10.0;
}

int clampPageHeight (double height)
{
    if (std::isnan (height))
        return maxPageHeight;
    return (int) juce::jlimit ((double) minPageHeight, (double) maxPageHeight, height);
}

juce::Point<int> windowSize (int pageHeight, double scale)
{
    return { juce::roundToInt (pageWidth * scale), juce::roundToInt (pageHeight * scale) };
}

double fittingScale (double wanted, int pageHeight, juce::Rectangle<int> workArea)
{
    const auto scale = clampScale (wanted);
    if (workArea.isEmpty())
        return scale;
    const double byHeight = (double) (workArea.getHeight() - hostFrameHeight) / pageHeight;
    const double byWidth = (double) workArea.getWidth() / pageWidth;
    // Rounds down to a whole percent, 0.879 to 0.87, since rounding up could overshoot the work
    // area.
    const double fits = std::floor (std::min (byHeight, byWidth) * 100.0) / 100.0;
    // The second clamp keeps minScale even where less would fit.
    return clampScale (std::min (scale, fits));
}
} // namespace vorn::editorsize
