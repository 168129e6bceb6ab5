// The three threads that meet in the plug-in, all at once, for some seconds: the host's audio
// thread, the message thread with the editor's status timer and the page's native functions, and
// a host thread that sets parameters and saves and restores state. Meant to run under the thread
// sanitizer, which sees any race; the checks here see lost peaks and incomplete restores.
#include "bridge/EditorSize.h"
#include "bridge/NativeFunctions.h"
#include "shell/PluginProcessor.h"
#include "bridge/Preferences.h"
#include "helpers/Render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Args = juce::Array<juce::var>;

double stressSeconds()
{
    return juce::jmax (0.5, juce::SystemStats::getEnvironmentVariable ("VORN_STRESS_SECONDS", "3").getDoubleValue());
}

std::map<juce::String, float> rawValues (VornRiserProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}
} // namespace

TEST (Concurrency, AudioMessageAndHostThreadsShareTheProcessorSafely)
{
    VornRiserProcessor processor;
    vorn::test::FakePlayHead playHead; // read by the audio thread only
    playHead.bpm = 128.0;
    processor.setPlayHead (&playHead);
    constexpr int maxBlock = 1024;
    processor.prepareToPlay (48000, maxBlock);

    std::atomic<bool> running { true };
    std::atomic<float> loudestBlock { 0.0f };
    std::atomic<int> badRestores { 0 }, restores { 0 }, blocks { 0 };

    // The host's audio thread: notes anywhere in a block, "all notes off", transport stops,
    // varying block sizes.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        juce::Random random (1);
        float loudest = 0.0f;
        for (int block = 0; running.load(); ++block)
        {
            buffer.setSize (2, 1 + random.nextInt (maxBlock), false, false, true);
            midi.clear();
            if (block % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + random.nextInt (24), 0.9f), random.nextInt (buffer.getNumSamples()));
            if (block % 333 == 0)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), random.nextInt (buffer.getNumSamples()));
            playHead.playing = block % 500 < 450;
            processor.processBlock (buffer, midi);
            loudest = std::max (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
            loudestBlock.store (loudest);
            blocks.fetch_add (1);
        }
    });

    // A host thread: automation, and saving and restoring its project.
    std::thread host ([&]
    {
        juce::Random random (2);
        const auto& parameters = processor.getParameters();
        for (int round = 0; running.load(); ++round)
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            if (round % 20 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                const auto saved = rawValues (processor);
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
                processor.setStateInformation (state.getData(), (int) state.getSize());
                restores.fetch_add (1);
                if (rawValues (processor) != saved)
                    badRestores.fetch_add (1);
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The message thread: the editor's 33 ms status timer and the page's calls, with the message
    // loop running between them (the parameter state's own timer works there).
    struct MessageThreadWork : juce::Timer
    {
        VornRiserProcessor& processor;
        std::unique_ptr<juce::PropertiesFile> store = vorn::prefs::openStore();
        juce::Component editor;
        double end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;
        float loudestRead = 0.0f;
        int statusReads = 0, exports = 0, tick = 0;

        explicit MessageThreadWork (VornRiserProcessor& p) : processor (p)
        {
            editor.setSize (1000, 760);
            startTimer (33);
        }

        void timerCallback() override
        {
            const auto status = vorn::native::takeStatus (processor);
            const double progress = status["progress"], peak = status["peak"], bpm = status["bpm"];
            EXPECT_TRUE (progress >= 0.0 && progress <= 1.0) << progress;
            EXPECT_TRUE (peak >= 0.0 && peak < 1.0) << peak;
            EXPECT_TRUE (juce::exactlyEqual (bpm, 128.0) || juce::exactlyEqual (bpm, 120.0)) << bpm;
            loudestRead = std::max (loudestRead, (float) peak);
            ++statusReads;

            vorn::native::preview (processor, Args { juce::var (tick % 7 != 0) });
            if (const auto height = vorn::native::pageHeightOf (Args { juce::var (500 + (tick * 37) % 500) }))
            {
                const auto window = vorn::editorsize::windowSize (*height, 0.5 + (tick % 4) * 0.25);
                editor.setSize (window.x, window.y);
            }
            vorn::native::setPref (*store, Args { juce::var ("help"), juce::var (tick % 2 == 0) });
            EXPECT_FALSE ((bool) vorn::native::getPrefs (*store)["guideSeen"]);
            if (tick % 30 == 15)
            {
                const auto result = vorn::native::exportWav (processor, Args { juce::var ("estres") });
                EXPECT_TRUE ((bool) result["ok"]) << result["error"].toString();
                ++exports;
            }
            ++tick;
            // some seconds, and enough ticks even where a sanitizer slows every export down
            if (juce::Time::getMillisecondCounterHiRes() > end && tick >= 20)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    } work (processor);
    juce::MessageManager::getInstance()->runDispatchLoop();
    auto& loudestRead = work.loudestRead;
    const auto statusReads = work.statusReads, exports = work.exports;

    running.store (false);
    audio.join();
    host.join();

    // Nothing is lost: the loudest block the audio thread made is the loudest peak the status read.
    loudestRead = std::max (loudestRead, processor.peak.exchange (0.0f));
    EXPECT_EQ (loudestRead, loudestBlock.load());
    EXPECT_EQ (badRestores.load(), 0) << "of " << restores.load() << " restores";
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (statusReads, 10);
    EXPECT_GT (exports, 0);
}
