#pragma once

#include "RenderJob.h"

#include <chrono>
#include <ostream>

// Shows a batch's progress: on a terminal one bar that redraws itself (done/total, time elapsed and
// time left); elsewhere (a log, a pipe) one plain line per finished file.
namespace vorn::render
{
class Progress
{
public:
    Progress (size_t total, bool onTerminal, std::ostream& out);

    // A file is complete; name is its path inside the output folder.
    void fileDone (const juce::String& name, const Outcome& outcome);

    // Ends the bar's line, so that what follows starts on a line of its own.
    void finish();

private:
    void drawBar();

    size_t total, done = 0;
    bool onTerminal;
    std::ostream& out;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// "1:05" for 65 seconds.
juce::String clockText (double seconds);
} // namespace vorn::render
