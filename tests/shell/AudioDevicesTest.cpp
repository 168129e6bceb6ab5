#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

// The Standalone's audio settings list the device types of the plug-in's shared code. Most Linux
// musicians play through JACK; JUCE loads its library only when that type is chosen.
TEST (AudioDevices, TheStandaloneOffersJackAsWellAsAlsa)
{
#if JUCE_LINUX
    juce::AudioDeviceManager devices;
    juce::StringArray types;
    for (auto* type : devices.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ").toStdString();
#else
    GTEST_SKIP() << "Linux only";
#endif
}
