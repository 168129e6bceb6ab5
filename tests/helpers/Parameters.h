#pragma once

#include "shell/PluginProcessor.h"

#include <map>

namespace vorn::test
{
// Sets a parameter from a value in its own unit, as a host or a preset does.
inline void setRaw (VornRiserProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every parameter's host value (0 to 1) by its ID: what a call may not have changed.
inline std::map<juce::String, float> parameterValues (VornRiserProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}
} // namespace vorn::test
