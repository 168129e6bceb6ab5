#include "PluginEditor.h"

#include "EditorSize.h"
#include "NativeFunctions.h"
#include "Preferences.h"
#include "UiResources.h"
#include "WebViewWarmUp.h"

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
      opening (openingSize()),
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

    // LV2 hosts cannot resize a plug-in's own X window (its size limits are fixed), and only a host
    // told so (no user resizing) keeps its window at the page's size when the page gets smaller.
    setResizable (processorRef.wrapperType != juce::AudioProcessor::wrapperType_LV2, false);
    showPageAt (opening.pageHeight, opening.scale);
    startTimer (33);
}

// Opens at the scale the user chose, or smaller where the screen is too small for it (the window
// is not yet on a screen: the main one is the best guess).
VornRiserEditor::OpeningSize VornRiserEditor::openingSize() const
{
    const auto openingHeight = vorn::native::initialHeight (vorn::prefs::readFlag (*properties, "help", true));
    juce::Rectangle<int> workArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        workArea = display->userArea;
    return { openingHeight, vorn::editorsize::fittingScale (vorn::prefs::readScale (*properties), openingHeight, workArea) };
}

VornRiserEditor::~VornRiserEditor()
{
    stopTimer();
}

void VornRiserEditor::resized()
{
    webView.setBounds (getLocalBounds());
    if (sizingWindow)
        return;
    // Under load a window manager may apply a size of its own for a moment while the window
    // opens (its smallest, say, when the app's window is mapped): that is nobody's choice, so the
    // window goes back to the page's size, until the page has asked for its height.
    if (! pageSettled)
    {
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<VornRiserEditor> (this)]
                                         {
                                             if (editor != nullptr && ! editor->pageSettled)
                                                 editor->showPageAt (editor->pageHeight, editor->scale);
                                         });
        return;
    }
    // The host resized the window: the page follows at the scale that shows all of it (heights are
    // whole pixels, so half a pixel is the page's own rounding, not a smaller scale).
    namespace size = vorn::editorsize;
    const auto newScale = size::clampScale (std::min ((double) getWidth() / size::pageWidth, (getHeight() + 0.5) / pageHeight));
    if (std::abs (newScale - scale) < 0.0005)
        return;
    scale = newScale;
    vorn::prefs::writeScale (*properties, scale);
    webView.emitEventIfBrowserIsVisible ("vornScale", vorn::native::scaleObject (scale));
}

// The window for a page of that height at that scale. The host may resize it between half and twice
// the page's size, keeping its proportions, so the smallest window is never larger than this one.
void VornRiserEditor::showPageAt (int newPageHeight, double newScale)
{
    namespace size = vorn::editorsize;
    pageHeight = newPageHeight;
    scale = newScale;
    const juce::ScopedValueSetter<bool> ours (sizingWindow, true);
    if (auto* constrainer = getConstrainer())
    {
        const auto smallest = size::windowSize (pageHeight, size::minScale), largest = size::windowSize (pageHeight, size::maxScale);
        constrainer->setSizeLimits (smallest.x, smallest.y, largest.x, largest.y);
        constrainer->setFixedAspectRatio ((double) size::pageWidth / pageHeight);
    }
    const auto window = size::windowSize (pageHeight, scale);
    setSize (window.x, window.y);
}

void VornRiserEditor::timerCallback()
{
    // The peak is taken (and reset) even when the page is hidden.
    const auto status = vorn::native::takeStatus (processorRef);
    if (statusFilter.shouldSend (status, juce::Time::getMillisecondCounter()))
        webView.emitEventIfBrowserIsVisible ("vornStatus", status);
    // A built-in preset chosen in the host: the page names it, as when it is chosen on the page.
    if (const auto choices = processorRef.programChoices.load(); choices != shownProgramChoices)
    {
        shownProgramChoices = choices;
        webView.emitEventIfBrowserIsVisible ("vornProgram", vorn::native::programObject (processorRef.getCurrentProgram()));
    }
    // A take set from elsewhere (a project or state the host restored) reaches the page too.
    if (const auto take = processorRef.getTake(); take != shownTake)
    {
        shownTake = take;
        webView.emitEventIfBrowserIsVisible ("vornTake", vorn::native::takeObject (take));
    }
}

juce::WebBrowserComponent::Options VornRiserEditor::createWebOptions()
{
    using Args = const juce::Array<juce::var>&;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    namespace native = vorn::native;

    auto options = vorn::editor::baseWebOptions()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       // The page draws its first frame from this, without waiting for any answer.
                       .withInitialisationData ("vornStart", native::pageStart (processorRef, *properties, opening.scale))
                       .withResourceProvider ([] (const juce::String& path) { return vorn::ui::resourceFor (path); })
                       .withNativeFunction ("vornResize", [this] (Args args, Completion done)
                                           {
                                               if (const auto height = native::pageHeightOf (args))
                                                   showPageAt (*height, scale);
                                               pageSettled = true;
                                               done ({});
                                           })
                       .withNativeFunction ("vornGetPrefs", [this] (Args, Completion done)
                                           {
                                               // The page's first call once it has loaded.
                                               statusFilter.sendNextAnyway();
                                               done (native::getPrefs (*properties));
                                           })
                       .withNativeFunction ("vornSetPref", [this] (Args args, Completion done) { native::setPref (*properties, args); done ({}); })
                       .withNativeFunction ("vornPreview", [this] (Args args, Completion done) { native::preview (processorRef, args); done ({}); })
                       .withNativeFunction ("vornExport", [this] (Args args, Completion done) { done (native::exportWav (processorRef, args)); })
                       .withNativeFunction ("vornDrag", [this] (Args args, Completion done) { done (native::drag (*this, args)); })
                       .withNativeFunction ("vornReveal", [] (Args args, Completion done) { done (native::reveal (args)); })
                       .withNativeFunction ("vornListPresets", [] (Args, Completion done) { done (native::listPresets()); })
                       .withNativeFunction ("vornSavePreset", [this] (Args args, Completion done) { done (native::savePreset (processorRef, args)); })
                       .withNativeFunction ("vornRenamePreset", [] (Args args, Completion done) { done (native::renamePreset (args)); })
                       .withNativeFunction ("vornDeletePreset", [] (Args args, Completion done) { done (native::deletePreset (args)); })
                       .withNativeFunction ("vornGetHost", [this] (Args, Completion done) { done (native::hostInfo (processorRef, scale)); })
                       .withNativeFunction ("vornGetTake", [this] (Args, Completion done) { done (native::takeObject (processorRef.getTake())); })
                       .withNativeFunction ("vornSetTake", [this] (Args args, Completion done)
                                           {
                                               native::setTake (processorRef, args);
                                               shownTake = processorRef.getTake();
                                               done (native::takeObject (shownTake));
                                           })
                       .withNativeFunction ("vornSetScale", [this] (Args args, Completion done)
                                           {
                                               if (const auto chosen = native::scaleOf (args))
                                               {
                                                   vorn::prefs::writeScale (*properties, *chosen);
                                                   showPageAt (pageHeight, *chosen);
                                               }
                                               done (native::scaleObject (scale));
                                           });

    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : toggleRelays)
        options = options.withOptionsFrom (*relay);
    return options;
}
