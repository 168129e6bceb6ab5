// Opens the real editor, with its real web view, in a window, and checks through the page itself
// that the page was served by the editor and talks to the native side both ways. Needs a display:
// run it through run-with-display.sh.
//
// Built as a loadable module, like a plug-in: JUCE's web view helper process loads its entry point
// from the module that holds the web view, which cannot be an executable.
#include "bridge/PluginEditor.h"
#include "../helpers/TemporaryHome.h"

#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
// Runs checks one after another on the message thread; each waits, with a deadline, for a
// condition on the native side or for a script in the page to give the expected text.
class Checks : private juce::Timer
{
public:
    using Condition = std::function<bool()>;

    Checks (VornRiserProcessor& p, juce::AudioProcessorEditor& e, juce::WebBrowserComponent& w)
        : processor (p), editor (e), page (w)
    {
    }

    void addNative (juce::String name, Condition condition, std::function<void()> before = {})
    {
        steps.push_back ({ std::move (name), std::move (before), std::move (condition), {}, {} });
    }

    void addPage (juce::String name, juce::String script, juce::String expected, std::function<void()> before = {})
    {
        steps.push_back ({ std::move (name), std::move (before), {}, std::move (script), std::move (expected) });
    }

    void run() { startNextStep(); }
    int failures = 0;

private:
    struct Step
    {
        juce::String name;
        std::function<void()> before;
        Condition nativeCondition;
        juce::String script, expected;
    };

    void startNextStep()
    {
        if (current >= steps.size())
            return finish();
        auto& step = steps[current];
        std::cout << "- " << step.name << std::endl;
        if (step.before)
            step.before();
        deadline = juce::Time::getMillisecondCounter() + 20000;
        lastAnswer = {};
        startTimer (100);
    }

    void timerCallback() override
    {
        auto& step = steps[current];
        if (step.nativeCondition ? step.nativeCondition() : lastAnswer == step.expected)
        {
            stopTimer();
            std::cout << "  ok" << std::endl;
            ++current;
            return startNextStep();
        }
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            stopTimer();
            std::cout << "  FAILED" << (step.nativeCondition ? juce::String() : ": the page said '" + lastAnswer + "', expected '" + step.expected + "'") << std::endl;
            ++failures;
            return finish();
        }
        if (! step.nativeCondition && ! waiting)
        {
            waiting = true;
            page.evaluateJavascript ("String(" + step.script + ")", [this] (juce::WebBrowserComponent::EvaluationResult result)
            {
                waiting = false;
                if (const auto* value = result.getResult())
                    lastAnswer = value->toString();
                else if (const auto* error = result.getError())
                    lastAnswer = "error: " + error->message;
            });
        }
    }

    void finish() { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    VornRiserProcessor& processor;
    juce::AudioProcessorEditor& editor;
    juce::WebBrowserComponent& page;
    std::vector<Step> steps;
    size_t current = 0;
    juce::uint32 deadline = 0;
    juce::String lastAnswer;
    bool waiting = false;
};

// Saves what the display shows, when the test run asks for it and ImageMagick is there.
void saveScreenshot()
{
    const auto* path = std::getenv ("VORN_EDITOR_SCREENSHOT");
    if (path == nullptr)
        return;
    juce::File (path).getParentDirectory().createDirectory();
    juce::ChildProcess import;
    if (import.start (juce::StringArray { "import", "-window", "root", path }))
        import.waitForProcessToFinish (10000);
    std::cout << "screenshot: " << path << std::endl;
}

float raw (VornRiserProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) int vornRunEditorChecks()
{
    vorn::test::useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI gui;

    VornRiserProcessor processor;
    processor.prepareToPlay (48000, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* page = dynamic_cast<juce::WebBrowserComponent*> (editor->getChildComponent (0));
    if (page == nullptr)
    {
        std::cout << "FAILED: the editor has no web view" << std::endl;
        return 1;
    }
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    Checks checks (processor, *editor, *page);
    const auto module = juce::String ("window.__vornModule");

    checks.addNative ("the window opens at 1000 x 760",
                      [&] { return editor->getWidth() == 1000 && editor->getHeight() == 760; });
    checks.addPage ("the page loads from the editor's resources, doctype line in front, accents intact",
                    "document.readyState + ' ' + (document.doctype && document.doctype.name) + ' ' + document.characterSet "
                    "+ ' ' + (typeof window.__JUCE__) + ' ' + document.documentElement.outerHTML.includes('\\u00e1') + ' ' + document.documentElement.outerHTML.includes('\\u00c3')",
                    "complete html UTF-8 object true false");
    checks.addPage ("the page connects to the plug-in, with no failure toast",
                    "document.body.dataset.bridge + ' ' + document.getElementById('toast').hidden",
                    "connected true");
    checks.addPage ("the page asks for its own height and the window follows",
                    "window.innerHeight === Math.min(1000, Math.max(500, "
                    "Math.ceil(document.getElementById('plugin').getBoundingClientRect().height)))",
                    "true");
    checks.addNative ("the editor keeps its width and a height from 500 to 1000",
                      [&] { return editor->getWidth() == 1000 && editor->getHeight() >= 500 && editor->getHeight() <= 1000; });
    checks.addPage ("JUCE's frontend library is served under juce/",
                    "(" + module + " || (import('./juce/index.js').then(m => " + module + " = m), 'loading')) && "
                    "typeof " + module + ".getNativeFunction",
                    "function");
    checks.addPage ("the Poppins fonts are served under fonts/",
                    "(fetch('fonts/Poppins-SemiBold.ttf').then(r => r.arrayBuffer().then(b => "
                    "window.__vornFont = r.status + ' ' + (b.byteLength > 100000))), window.__vornFont)",
                    "200 true");
    checks.addPage ("the preferences come back with their defaults",
                    "(" + module + ".getNativeFunction('vornGetPrefs')().then(p => window.__vornPrefs = JSON.stringify(p)), "
                    "window.__vornPrefs)",
                    R"({"guideSeen":false,"help":true})");
    checks.addPage ("status events arrive with the tempo",
                    "(window.__vornStatusListener = window.__vornStatusListener || "
                    "window.__JUCE__.backend.addEventListener('vornStatus', e => window.__vornStatus = e), "
                    "window.__vornStatus && window.__vornStatus.bpm)",
                    "120");
    checks.addPage ("a parameter changed natively reaches the page",
                    module + ".getSliderState('rise').getNormalisedValue()", "0.25",
                    [&] { processor.apvts.getParameter ("rise")->setValueNotifyingHost (0.25f); });
    checks.addNative ("a parameter changed on the page reaches the plug-in",
                      [&] { return std::abs (raw (processor, "pitchStart") - 0.0f) < 1e-4f; },
                      [&] { page->evaluateJavascript (module + ".getSliderState('pitchStart').setNormalisedValue(0.5)"); });
    checks.addNative ("a toggle changed on the page reaches the plug-in",
                      [&] { return raw (processor, "noiseOn") < 0.5f; },
                      [&] { page->evaluateJavascript (module + ".getToggleState('noiseOn').setValue(false)"); });
    const auto reverbKnob = juce::String ("document.querySelector('[data-knob=\"reverb\"]')");
    checks.addPage ("a parameter changed natively shows on the page's knob",
                    reverbKnob + ".querySelector('.knob-val').textContent", "50%",
                    [&] { processor.apvts.getParameter ("reverb")->setValueNotifyingHost (0.5f); });
    checks.addNative ("turning the page's knob changes the plug-in's parameter",
                      [&] { return raw (processor, "reverb") > 0.5f; },
                      [&]
                      {
                          page->evaluateJavascript (reverbKnob + ".querySelector('.dial').dispatchEvent("
                                                    "new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }))");
                      });
    checks.addNative ("the page's play button posts a preview start to the audio thread",
                      [&] { return processor.previewCommand.load() == VornRiserProcessor::previewStart; },
                      [&] { page->evaluateJavascript ("document.getElementById('previewBtn').click()"); });
    checks.addPage ("the build's status events turn the page to building",
                    // compared in the page: the answer travels back as plain ASCII
                    "window.__vornStatus.building + ' ' + "
                    "(document.getElementById('statusTxt').textContent === 'CONSTRUYENDO\\u2026')",
                    "true true",
                    [&]
                    {
                        juce::AudioBuffer<float> buffer (2, 512);
                        juce::MidiBuffer midi;
                        processor.processBlock (buffer, midi); // no audio device here: one block by hand
                    });

    checks.run();
    juce::MessageManager::getInstance()->runDispatchLoop();
    saveScreenshot();

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    std::cout << (checks.failures == 0 ? "all editor checks passed" : "editor checks FAILED") << std::endl;
    return checks.failures == 0 ? 0 : 1;
}
