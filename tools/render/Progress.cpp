/*
 * Reports a batch's progress as a redrawn bar or as one line per file. The constructor draws the
 * empty bar, each finished file is counted before the redraw, and finish closes the bar's line.
 * The count has no lock, so calls must come one at a time.
 */
#include "Progress.h"

#include <cmath>

namespace vorn::render
{
juce::String clockText (double seconds)
{
    // Rounded before the split into minutes, so 59.6 gives "1:00", not "0:60".
    const auto whole = (long) std::lround (std::max (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

Progress::Progress (size_t totalFiles, bool terminal, std::ostream& stream)
    : total (totalFiles), onTerminal (terminal), out (stream)
{
    if (onTerminal)
        drawBar();
}

void Progress::fileDone (const juce::String& name, const Outcome& outcome)
{
    ++done;
    if (onTerminal)
    {
        drawBar();
        return;
    }
    juce::String line;
    line << juce::String (done) << "/" << juce::String (total) << " " << name;
    if (outcome.loudness.has_value())
        line << "  " << juce::String (outcome.loudness->integratedLufs, 1) << " LUFS  "
             << juce::String (outcome.loudness->truePeakDb, 1) << " dBTP";
    out << line << std::endl;
}

void Progress::drawBar()
{
    constexpr int width = 30;
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // Multiplying first keeps the fraction: 1 of 4 fills 7 of 30. An empty batch shows a full bar.
    const auto filled = total > 0 ? (int) (width * done / total) : width;
    juce::String line;
    line << "\r[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled)
         << "] " << juce::String (done) << "/" << juce::String (total) << "  " << clockText (elapsed) << " transcurridos";
    // Assumes the average pace holds: 2 of 5 files in 10 seconds leaves 15.
    if (done > 0 && done < total)
        line << ", quedan " << clockText (elapsed / (double) done * (double) (total - done));
    // The escape erases what a longer earlier line left behind.
    out << line << "\x1b[K" << std::flush;
}

void Progress::finish()
{
    if (onTerminal)
        out << "\n" << std::flush;
}
} // namespace vorn::render
