#pragma once

#include "NativeFunctions.h"
#include "shell/PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The plug-in window: a web view showing the compiled-in page, with every parameter bound to it
// through relays, the page's native functions, and a status event every 33 ms. The window is the
// page at a scale: the user picks it on the page or drags the window's corner, and the window keeps
// the page's proportions.
class VornRiserEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VornRiserEditor (VornRiserProcessor& p);
    ~VornRiserEditor() override;

    void resized() override;

private:
    void timerCallback() override;
    juce::WebBrowserComponent::Options createWebOptions();
    void showPageAt (int newPageHeight, double newScale);
    struct OpeningSize
    {
        int pageHeight;
        double scale;
    };
    OpeningSize openingSize() const;

    // Members are built in this order and torn down in reverse: the web view's options refer to
    // the opening size and the relays, and the attachments talk to both.
    VornRiserProcessor& processorRef;
    std::unique_ptr<juce::PropertiesFile> properties;
    const OpeningSize opening; // the page's height and scale the window opens at
    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>> toggleRelays;
    juce::WebBrowserComponent webView;
    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggleAttachments;
    vorn::native::StatusFilter statusFilter;

    int pageHeight = 0;      // the page's own height, in CSS pixels
    double scale = 1.0;      // the window over the page
    bool sizingWindow = false;
    bool pageSettled = false; // the page has asked for its height: sizes from the host are the user's now
    int shownTake = 0;       // the take the page was last told of
    int shownProgramChoices = processorRef.programChoices.load();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornRiserEditor)
};
