// Opens and closes the shipped plug-in's editor in a console host on JUCE's hosting classes, as a
// host does, and measures every opening: the longest the host's message thread kept a message
// waiting (one is posted every 2 ms), and when the page was first drawn and complete (the screen
// watcher). The first opening starts the web view's helper; the next ones reopen the editor in the
// same host process. For scripts/editor-cost.sh; needs a display.
//
//   vorn_editor_open_bench lv2|vst3 [OPENINGS] [BUNDLE]     (the bundle: this build's by default)
//
// Prints one line per opening:
//   "opening N: host blocked MS ms, drawn MS ms, complete MS ms, closing blocked MS ms (...)",
// then what the processes it started (the web view's helper and WebKit's) hold with the editor
// closed: "closed: N processes, MB MB proportional set size".
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
std::int64_t epochNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

// Posts a message every 2 ms and keeps the longest any of them waited for the message thread.
class StallProbe : private juce::Thread
{
public:
    StallProbe() : Thread ("stall probe") { startThread(); }
    ~StallProbe() override { stopThread (1000); }

    void reset() { longest->store (0); }
    double longestMs() const { return (double) longest->load() / 1e6; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            juce::MessageManager::callAsync ([longest = longest, posted = epochNs()]
            {
                const auto waited = epochNs() - posted;
                for (auto seen = longest->load(); waited > seen && ! longest->compare_exchange_weak (seen, waited);) {}
            });
            wait (2);
        }
    }

    // Shared with messages still queued when the probe goes.
    std::shared_ptr<std::atomic<std::int64_t>> longest = std::make_shared<std::atomic<std::int64_t>> (0);
};

void onMessageThread (std::function<void()> job)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&] { job(); done.signal(); });
    done.wait();
}

double msBetween (std::int64_t from, std::int64_t to) { return (double) (to - from) / 1e6; }

// This process's running descendants, from /proc.
std::vector<int> descendants()
{
    std::map<int, std::vector<int>> children;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces and brackets, the last ')' ends it.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", ""); // state, ppid, ...
        const auto pid = entry.getFile().getFileName().getIntValue();
        if (pid > 0 && fields.size() > 1 && fields[0] != "Z") // "Z": ended, not yet reaped, holds nothing
            children[fields[1].getIntValue()].push_back (pid);
    }
    std::vector<int> found, toVisit { (int) getpid() };
    while (! toVisit.empty())
    {
        const auto pid = toVisit.back();
        toVisit.pop_back();
        for (auto child : children[pid])
        {
            found.push_back (child);
            toVisit.push_back (child);
        }
    }
    return found;
}

// Proportional set size in kB (shared pages split between the processes that share them).
long pssKb (int pid)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/smaps_rollup").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("Pss:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::String kind = argc > 1 ? argv[1] : "lv2";
    const int openings = juce::jlimit (1, 50, argc > 2 ? std::atoi (argv[2]) : 5);

    std::unique_ptr<juce::AudioPluginFormat> format;
    if (kind == "vst3") format = std::make_unique<juce::VST3PluginFormat>();
    else format = std::make_unique<juce::LV2PluginFormat>();
    juce::OwnedArray<juce::PluginDescription> found;
    const juce::String bundle = argc > 3 ? argv[3] : kind == "vst3" ? VORN_VST3_BUNDLE : VORN_LV2_BUNDLE;
    format->findAllTypesForFile (found, juce::File (bundle).getFullPathName());
    juce::String error;
    auto plugin = found.isEmpty() ? nullptr : format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::printf ("the plug-in did not load: %s\n", error.toRawUTF8());
        return 1;
    }
    plugin->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    StallProbe probe;
    std::thread rounds ([&]
    {
        for (int opening = 1; opening <= openings; ++opening)
        {
            const auto start = epochNs();
            juce::ChildProcess watcher;
            watcher.start (juce::StringArray { VORN_SCREEN_WATCHER, "--since", juce::String (start), "--settle", "1500", "--timeout", "15000" });
            probe.reset();
            std::int64_t opening0 = 0, opened = 0;
            onMessageThread ([&]
            {
                opening0 = epochNs();
                editor.reset (plugin->createEditorIfNeeded());
                window = std::make_unique<juce::DocumentWindow> ("Vorn Riser", juce::Colours::black, 0);
                window->setUsingNativeTitleBar (true);
                window->setContentNonOwned (editor.get(), true);
                window->setTopLeftPosition (20, 20);
                window->setVisible (true);
                opened = epochNs();
            });
            const auto times = juce::StringArray::fromTokens (watcher.readAllProcessOutput().trim(), " ", "");
            const auto blocked = probe.longestMs();
            std::int64_t closed = 0, closing = 0;
            onMessageThread ([&]
            {
                closing = epochNs();
                window.reset();
                editor.reset();
                closed = epochNs();
            });
            std::printf ("opening %d: host blocked %.0f ms, drawn %s ms, complete %s ms, closing blocked %.0f ms"
                         " (the opening call itself took %.0f ms)\n",
                         opening, blocked, times[0].toRawUTF8(), times[1].toRawUTF8(), msBetween (closing, closed),
                         msBetween (opening0, opened));
            std::fflush (stdout);
            std::this_thread::sleep_for (std::chrono::seconds (1));
        }
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    rounds.join();

    long kb = 0;
    const auto kept = descendants();
    for (auto pid : kept)
        kb += pssKb (pid);
    std::printf ("closed: %d processes, %.0f MB proportional set size\n", (int) kept.size(), (double) kb / 1024.0);
    plugin->releaseResources();
    return 0;
}
