#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's window is the page at a scale: the page lays itself out 1000 CSS pixels wide and
// asks for its own height; the window is both, times the scale the user chose or dragged it to.
namespace vorn::editorsize
{
constexpr int pageWidth = 1000;
constexpr int minPageHeight = 500, maxPageHeight = 1000;
constexpr double minScale = 0.5, maxScale = 2.0;

// What a host usually puts above its plug-in window (title bar, menus, a toolbar), left free when
// the window opens on a small screen.
constexpr int hostFrameHeight = 96;

// Held to 0.5..2; anything that is not a number is 1.
double clampScale (double scale);

// A scale as the page and the preferences speak of it: percent, to a tenth (0.9 is 90).
double percentOf (double scale);

// Truncated and held to 500..1000.
int clampPageHeight (double height);

// The window's size for a page of that height at that scale, in whole pixels.
juce::Point<int> windowSize (int pageHeight, double scale);

// The largest scale up to `wanted`, in whole percent, at which the window and the host's frame
// fit the screen's work area; never below the smallest scale.
double fittingScale (double wanted, int pageHeight, juce::Rectangle<int> workArea);
} // namespace vorn::editorsize
