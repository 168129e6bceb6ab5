#include "PluginEditor.h"

#include "NativeFunctions.h"
#include "Preferences.h"
#include "UiResources.h"

namespace
{
template <typename Relay>
std::vector<std::unique_ptr<Relay>> makeRelays (const auto& ids)
{
    std::vector<std::unique_ptr<Relay>> relays;
    for (const auto* id : ids)
        relays.push_back (std::make_unique<Relay> (id));
    return relays;
}
} // namespace

VornRiserEditor::VornRiserEditor (VornRiserProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      properties (vorn::prefs::openStore()),
      sliderRelays (makeRelays<juce::WebSliderRelay> (vorn::params::sliderIds)),
      toggleRelays (makeRelays<juce::WebToggleButtonRelay> (vorn::params::toggleIds)),
      webView (createWebOptions())
{
    auto& state = processorRef.apvts;
    for (size_t i = 0; i < sliderRelays.size(); ++i)
        sliderAttachments.push_back (std::make_unique<juce::WebSliderParameterAttachment> (
            *state.getParameter (vorn::params::sliderIds[i]), *sliderRelays[i], nullptr));
    for (size_t i = 0; i < toggleRelays.size(); ++i)
        toggleAttachments.push_back (std::make_unique<juce::WebToggleButtonParameterAttachment> (
            *state.getParameter (vorn::params::toggleIds[i]), *toggleRelays[i], nullptr));

    addAndMakeVisible (webView);
    webView.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    setResizable (false, false);
    setSize (vorn::native::editorWidth, vorn::native::initialHeight (vorn::prefs::readFlag (*properties, "help", true)));
    startTimer (33);
}

VornRiserEditor::~VornRiserEditor()
{
    stopTimer();
}

void VornRiserEditor::resized()
{
    webView.setBounds (getLocalBounds());
}

void VornRiserEditor::timerCallback()
{
    // The peak is taken (and reset) even when the page is hidden.
    const auto status = vorn::native::takeStatus (processorRef);
    if (statusFilter.shouldSend (status, juce::Time::getMillisecondCounter()))
        webView.emitEventIfBrowserIsVisible ("vornStatus", status);
}

juce::WebBrowserComponent::Options VornRiserEditor::createWebOptions()
{
    using Args = const juce::Array<juce::var>&;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    namespace native = vorn::native;

    auto options = juce::WebBrowserComponent::Options {}
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider ([] (const juce::String& path) { return vorn::ui::resourceFor (path); })
                       .withNativeFunction ("vornResize", [this] (Args args, Completion done) { native::resize (*this, args); done ({}); })
                       .withNativeFunction ("vornGetPrefs", [this] (Args, Completion done) { done (native::getPrefs (*properties)); })
                       .withNativeFunction ("vornSetPref", [this] (Args args, Completion done) { native::setPref (*properties, args); done ({}); })
                       .withNativeFunction ("vornPreview", [this] (Args args, Completion done) { native::preview (processorRef, args); done ({}); })
                       .withNativeFunction ("vornExport", [this] (Args args, Completion done) { done (native::exportWav (processorRef, args)); })
                       .withNativeFunction ("vornDrag", [this] (Args args, Completion done) { done (native::drag (*this, args)); })
                       .withNativeFunction ("vornReveal", [] (Args args, Completion done) { done (native::reveal (args)); })
                       .withNativeFunction ("vornListPresets", [] (Args, Completion done) { done (native::listPresets()); })
                       .withNativeFunction ("vornSavePreset", [this] (Args args, Completion done) { done (native::savePreset (processorRef, args)); })
                       .withNativeFunction ("vornRenamePreset", [] (Args args, Completion done) { done (native::renamePreset (args)); })
                       .withNativeFunction ("vornDeletePreset", [] (Args args, Completion done) { done (native::deletePreset (args)); });

    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : toggleRelays)
        options = options.withOptionsFrom (*relay);
    return options;
}
