#pragma once

// Runs the built renderer and reads back what it writes.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <optional>

namespace vorn::test
{
struct Run
{
    int exitCode;
    juce::String output; // standard output and standard error together
};

inline Run runProgram (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return { -1, "could not start" };
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return { (int) process.getExitCode(), output };
}

inline Run renderTool (const juce::StringArray& args)
{
    juce::StringArray command { VORN_RENDER_TOOL };
    command.addArray (args);
    return runProgram (command);
}

// A fresh, empty temporary folder, deleted with the object.
struct TemporaryFolder
{
    juce::File folder = juce::File::createTempFile ("render");
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

// The payload of the first RIFF chunk with this id, if the file has one.
inline std::optional<juce::MemoryBlock> riffChunk (const juce::File& file, const char* id)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 12)
        return std::nullopt;
    const auto* bytes = static_cast<const char*> (data.getData());
    for (size_t at = 12; at + 8 <= data.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
        if (std::memcmp (bytes + at, id, 4) == 0 && at + 8 + size <= data.getSize())
            return juce::MemoryBlock (bytes + at + 8, size);
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// The whole file as floats, or an empty buffer if it cannot be read.
inline juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return audio;
}
} // namespace vorn::test
