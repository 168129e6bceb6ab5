#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

// Every test binary runs with HOME and the XDG folders in a fresh temporary folder, so nothing a
// test does can touch the real home folder.
static void useTemporaryHome()
{
    std::string pattern = "/tmp/vorn-test-home-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    setenv ("HOME", pattern.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR" })
        setenv (name, (pattern + "/" + name).c_str(), 1);
}

int main (int argc, char** argv)
{
    useTemporaryHome();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
