// Opens the real editor, with its real web view, in a window, and checks through the page itself
// that the page was served by the editor and talks to the native side both ways. Needs a display:
// run it through run-with-display.sh.
//
// Built as a loadable module, like a plug-in: JUCE's web view helper process loads its entry point
// from the module that holds the web view, which cannot be an executable.
#include "bridge/NativeFunctions.h"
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

// A JavaScript string literal of any text, accents and all.
juce::String jsString (const juce::String& text)
{
    return juce::JSON::toString (text);
}

// A Spanish desktop: the Music folder is "Música", so every exported path carries an accent. The
// file manager is a stand-in that writes down the folder it was asked to show.
juce::File useSpanishMusicFolderAndRecordingFileManager()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto music = home.getChildFile (juce::CharPointer_UTF8 ("M\xc3\xbasica"));
    music.createDirectory();
    home.getChildFile (".config").createDirectory();
    home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/" + music.getFileName() + "\"\n", false, false, "\n");

    const auto bin = home.getChildFile ("bin");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"$HOME/revealed\"\n", false, false, "\n");
    opener.setExecutePermission (true);
    setenv ("PATH", (bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin")).toRawUTF8(), 1);
    return music;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) int vornRunEditorChecks()
{
    vorn::test::useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI gui;
    const auto music = useSpanishMusicFolderAndRecordingFileManager();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto exported = music.getChildFile ("Vorn Riser")
                              .getChildFile (juce::CharPointer_UTF8 ("Vorn Riser - Subida Cl\xc3\xa1sica - 120 BPM - 8 compases.wav"));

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

    const auto openingHeight = vorn::native::initialHeight (true);
    checks.addNative ("the window opens at 1000 wide and the height the page will ask for",
                      [&] { return editor->getWidth() == 1000 && editor->getHeight() == openingHeight; });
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
    checks.addPage ("with its own fonts loaded, the page asks for the height the window opened at",
                    "(document.fonts.ready.then(() => window.__vornFontsReady = true), window.__vornFontsReady) && "
                    "Math.ceil(document.getElementById('plugin').getBoundingClientRect().height)",
                    juce::String (openingHeight));
    checks.addNative ("so the window never changed its height", [&] { return editor->getHeight() == openingHeight; });
    checks.addPage ("with help off (no learn panel) the page is as high as the window opens then",
                    "(() => { const learn = document.getElementById('learn'), shown = learn.hidden; learn.hidden = true; "
                    "const height = Math.ceil(document.getElementById('plugin').getBoundingClientRect().height); "
                    "learn.hidden = shown; return height; })()",
                    juce::String (vorn::native::initialHeight (false)));
    checks.addPage ("JUCE's frontend library is served under juce/",
                    "(" + module + " || (import('./juce/index.js').then(m => " + module + " = m), 'loading')) && "
                    "typeof " + module + ".getNativeFunction",
                    "function");
    // With the default preset, before any change: these carry accents both ways (the preset's
    // name, the Music folder's name).
    checks.addNative ("\"Exportar WAV\" with the default preset writes its file",
                      [&] { return exported.getSize() > 1000000; },
                      [&] { page->evaluateJavascript ("document.getElementById('exportBtn').click()"); });
    checks.addPage ("the page shows the file's chip, its name and the success toast",
                    "[document.getElementById('dragChip').hidden, document.getElementById('revealBtn').hidden, "
                    "document.getElementById('dragChip').title, document.getElementById('toast').textContent].join('|')",
                    "false|false|" + exported.getFileName() + "|"
                        + juce::String (juce::CharPointer_UTF8 ("Listo. Arrastra el recuadro rosado a una pista de audio de Ableton.")));
    checks.addPage ("a drag of the exported file reaches the plug-in with its path intact",
                    "(" + module + ".getNativeFunction('vornDrag')(" + jsString (exported.getFullPathName()) + ")"
                    ".then(r => window.__vornDragged = r), window.__vornDragged)",
                    "true");
    checks.addPage ("so does a reveal, which the plug-in answers",
                    "(" + module + ".getNativeFunction('vornReveal')(" + jsString (exported.getFullPathName()) + ")"
                    ".then(r => window.__vornRevealed = r), window.__vornRevealed)",
                    "true");
    checks.addNative ("and the file manager is asked to show the file's folder, accents intact",
                      [&] { return home.getChildFile ("revealed").loadFileAsString() == exported.getParentDirectory().getFullPathName(); });

    checks.addPage ("the fonts are served under fonts/",
                    "(Promise.all(['Poppins-SemiBold', 'JetBrainsMono-Regular'].map(f => fetch('fonts/' + f + '.ttf')"
                    ".then(r => r.arrayBuffer().then(b => r.status + ' ' + (b.byteLength > 100000))))).then(a => "
                    "window.__vornFont = a.join(' ')), window.__vornFont)",
                    "200 true 200 true");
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
