// Opens the real editor, with its real web view, in a window, and checks through the page itself
// that the page was served by the editor and talks to the native side both ways. Needs a display:
// run it through run-with-display.sh.
//
// Built as a loadable module, like a plug-in: JUCE's web view helper process loads its entry point
// from the module that holds the web view, which cannot be an executable.
#include "bridge/NativeFunctions.h"
#include "bridge/PluginEditor.h"
#include "bridge/Preferences.h"
#include "bridge/WebViewWarmUp.h"
#include "shell/UserPresets.h"
#include "../helpers/Parameters.h"
#include "../helpers/Processes.h"
#include "../helpers/TemporaryHome.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>

#include <signal.h>
#include <unistd.h>

namespace
{
using vorn::test::setRaw;

// Runs checks one after another on the message thread; each waits, with a deadline, for a
// condition on the native side or for a script in the page to give the expected text.
class Checks : private juce::Timer
{
public:
    using Condition = std::function<bool()>;

    // The processor, editor and web view are borrowed; nothing here deletes them. The steps are
    // added first and run() starts them, after which the timer moves from one to the next on the
    // message thread.
    Checks (VornRiserProcessor& p, juce::AudioProcessorEditor& e, juce::WebBrowserComponent& w)
        : processor (p), editor (e), page (&w)
    {
    }

    // The page the following page checks ask: a step's before() can move them to another editor's.
    void switchTo (juce::WebBrowserComponent& other) { page = &other; }

    // The condition is asked about every 100 ms until it holds, so it should return quickly and
    // bear being asked again; before() runs once, when the step begins. Both often capture the
    // caller's locals by reference, so those must live until the message loop has ended.
    void addNative (juce::String name, Condition condition, std::function<void()> before = {})
    {
        steps.push_back ({ std::move (name), std::move (before), std::move (condition), {}, {} });
    }

    // The script is evaluated again and again until its text equals expected. It must be one
    // expression, since it is put inside String(...): with a bare comma, String(a, b) would use a
    // alone, which is why scripts with such a comma stand in brackets. A number or boolean arrives
    // as its text, so 120 is compared with "120".
    void addPage (juce::String name, juce::String script, juce::String expected, std::function<void()> before = {})
    {
        steps.push_back ({ std::move (name), std::move (before), {}, std::move (script), std::move (expected) });
    }

    // A page check that only prints what the page answers.
    static inline const juce::String printAnswer = "<print>";

    // Begins the first step and returns; the rest needs the running message loop.
    void run() { startNextStep(); }
    int failures = 0;

private:
    // A step with a nativeCondition is a native check; without one, script and expected describe a
    // page check.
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
        // Counted from the end of before(), so a slow preparation takes nothing from the 20
        // seconds.
        deadline = juce::Time::getMillisecondCounter() + 20000;
        // An answer left from the step before must not pass this one.
        lastAnswer = {};
        startTimer (100);
    }

    // Each tick looks first for success, then at the deadline, and last sends the script. A page's
    // answer is therefore judged on a later tick than the one that asked, and a condition that
    // comes true just before the deadline's tick still passes.
    void timerCallback() override
    {
        auto& step = steps[current];
        const bool printOnly = ! step.nativeCondition && step.expected == printAnswer;
        if (step.nativeCondition ? step.nativeCondition() : printOnly ? lastAnswer.isNotEmpty() : lastAnswer == step.expected)
        {
            stopTimer();
            std::cout << "  ok" << (printOnly ? ": " + lastAnswer : juce::String()) << std::endl;
            ++current;
            return startNextStep();
        }
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            stopTimer();
            std::cout << "  FAILED" << (step.nativeCondition ? juce::String() : ": the page said '" + lastAnswer + "', expected '" + step.expected + "'") << std::endl;
            // The first failure ends the run, because later steps build on the state earlier ones
            // left; failures is thus 0 or 1.
            ++failures;
            return finish();
        }
        // One evaluation at a time. Success is looked for before a new script is sent, so when a
        // page step passes no evaluation is under way, and none of its answers can land in the
        // next step.
        if (! step.nativeCondition && ! waiting)
        {
            waiting = true;
            page->evaluateJavascript ("String(" + step.script + ")", [this] (juce::WebBrowserComponent::EvaluationResult result)
            {
                // The answer comes later, on the message thread. A script error, such as an
                // element that is not there yet, is kept as text: where a certain text is expected
                // it does not match, and the script is tried again until the deadline.
                waiting = false;
                if (const auto* value = result.getResult())
                    lastAnswer = value->toString();
                else if (const auto* error = result.getError())
                    lastAnswer = "error: " + error->message;
            });
        }
    }

    // Lets runDispatchLoop() return in vornRunEditorChecks, which then closes the editors and
    // gives the result.
    void finish() { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    VornRiserProcessor& processor;
    juce::AudioProcessorEditor& editor;
    // A step that destroys this web view must call switchTo() in the same before(), since the next
    // page check calls through this pointer.
    juce::WebBrowserComponent* page;
    // Filled before run() and not changed afterwards: the functions above hold references into it.
    std::vector<Step> steps;
    size_t current = 0;
    juce::uint32 deadline = 0;
    juce::String lastAnswer;
    bool waiting = false;
};

// The processes this one has started that are still running.
std::set<int> runningChildren()
{
    // Process ids in a set: two snapshots are equal when they hold the same processes, not just as
    // many.
    return vorn::test::childProcesses();
}

// Opens the processor's editor in a window of its own, as a host does; returns its web view.
juce::WebBrowserComponent* openEditor (VornRiserProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    // createEditorIfNeeded() gives back an editor the processor still has, so an earlier one must
    // be reported with editorBeingDeleted() and destroyed before this is called.
    editor.reset (processor.createEditorIfNeeded());
    // Counts on the web view being the editor's first child; a child of another kind gives null.
    auto* page = dynamic_cast<juce::WebBrowserComponent*> (editor->getChildComponent (0));
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    return page;
}

// Saves what the display shows, when the test run asks for it and ImageMagick is there.
void saveScreenshot()
{
    const auto* path = std::getenv ("VORN_EDITOR_SCREENSHOT");
    if (path == nullptr)
        return;
    juce::File (path).getParentDirectory().createDirectory();
    juce::ChildProcess import;
    // Waits up to ten seconds for the program to end; one that cannot be started is passed over.
    if (import.start (juce::StringArray { "import", "-window", "root", path }))
        import.waitForProcessToFinish (10000);
    std::cout << "screenshot: " << path << std::endl;
}

float raw (VornRiserProcessor& processor, const char* id)
{
    // The value in the parameter's own units, such as -6 for "out", not the 0 to 1 that
    // setValueNotifyingHost takes. The id must be a parameter's, since the pointer is used
    // unchecked.
    return processor.apvts.getRawParameterValue (id)->load();
}

// A JavaScript string literal of any text, accents and all.
juce::String jsString (const juce::String& text)
{
    // A JSON text is also a JavaScript literal: its quotes come with it, and quotes or backslashes
    // inside are escaped.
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
    // The Linux desktop's own file for such folders, where JUCE looks up the Music folder. The
    // last argument asks for plain newlines in place of JUCE's default carriage return and
    // newline.
    home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/" + music.getFileName() + "\"\n", false, false, "\n");

    const auto bin = home.getChildFile ("bin");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    // printf without a newline leaves exactly the path in "revealed", so a check can compare the
    // whole file. Plain newlines matter here too: with a carriage return at its end the #! line
    // would name no existing shell.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"$HOME/revealed\"\n", false, false, "\n");
    opener.setExecutePermission (true);
    setenv ("PATH", (bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin")).toRawUTF8(), 1);
    return music;
}

// Clicks an element of the page by its id.
juce::String click (const juce::String& id)
{
    // An expression without a closing semicolon: callers join several with "; ".
    return "document.getElementById('" + id + "').click()";
}

// Whether an element of the page is shown (not hidden, nor inside something hidden).
juce::String shown (const juce::String& id)
{
    // An element that is missing gives undefined > 0, which is false, so it counts as not shown.
    // One inside a parent that is not displayed has no client rectangles.
    return "(document.getElementById('" + id + "')?.getClientRects().length > 0)";
}

// Types a name into the preset form, as a user would, and confirms it.
juce::String typeNameAndConfirm (const juce::String& name)
{
    // Setting value from a script fires no input event, so one is sent by hand for the page to
    // notice the name before the button is clicked.
    return "(() => { const input = document.getElementById('presetNameInput'); input.value = " + jsString (name) + "; "
           "input.dispatchEvent(new Event('input', { bubbles: true })); document.getElementById('presetFormOk').click(); })()";
}

// The lock switch's state, whether it is drawn as a switch or as a check box.
const juce::String lockState = "(e => e.getAttribute('aria-checked') ?? String(e.checked))(document.getElementById('keepKeyOut'))";

bool sameParameters (VornRiserProcessor& a, VornRiserProcessor& b)
{
    // The two lists have the same length and order, both being of one processor class. Values are
    // compared on the 0 to 1 scale, with room for rounding.
    for (int i = 0; i < a.getParameters().size(); ++i)
        if (std::abs (a.getParameters()[i]->getValue() - b.getParameters()[i]->getValue()) > 1e-6f)
            return false;
    return true;
}

juce::String renderToolOutput (const juce::StringArray& args)
{
    juce::StringArray command { VORN_RENDER_TOOL };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command))
        return "could not start";
    // Reads until the tool closes its output, which keeps a full pipe from stalling it, and waits
    // for its end afterwards. The message thread is held meanwhile.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return output;
}

// A bare web view whose page fetches two resources and says whether every byte arrived as served:
// JUCE's Linux web view hands resources to its helper process through a pipe, and one of these is
// larger than the pipe's buffer, the other holds every byte value from 0 to 255.
constexpr int largeResourceSize = (1 << 20) + 1;
// The page computes the same byte with Math.imul, so both must change together. The product wraps
// at 32 bits: i = 1 gives 2654435761 >> 13 = 324027, whose low byte is 187; i = 2 wraps to
// 1013904226, and its byte is 119.
juce::uint8 largeResourceByte (juce::uint32 i) { return (juce::uint8) ((i * 2654435761u) >> 13); }

// The page is not loaded here; the caller shows the web view and sends it to the provider's root.
// The provider answers "/" with the page, the two .bin paths with data and other paths with
// std::nullopt, for no such resource. The page leaves its verdict in window.__vornBytes.
std::unique_ptr<juce::WebBrowserComponent> makeResourceBytesPage()
{
    const auto provider = [] (const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
    {
        std::vector<std::byte> data;
        if (path == "/large.bin")
            for (int i = 0; i < largeResourceSize; ++i)
                data.push_back ((std::byte) largeResourceByte ((juce::uint32) i));
        else if (path == "/every-byte.bin")
            for (int i = 0; i < 256; ++i)
                data.push_back ((std::byte) i);
        else if (path == "/")
        {
            const juce::String page = R"(<!doctype html><script>
                async function check(name, size, byteAt) {
                  const bytes = new Uint8Array(await (await fetch(name)).arrayBuffer());
                  if (bytes.length !== size) return name + ': ' + bytes.length + ' bytes';
                  for (let i = 0; i < size; ++i) if (bytes[i] !== byteAt(i)) return name + ': byte ' + i + ' is ' + bytes[i];
                  return size + ' bytes intact';
                }
                Promise.all([check('large.bin', )" + juce::String (largeResourceSize) + R"(, i => (Math.imul(i, 2654435761) >>> 13) & 255),
                             check('every-byte.bin', 256, i => i)])
                  .then(results => { window.__vornBytes = results.join(', '); }, e => { window.__vornBytes = String(e); });
                </script>)";
            // Copied into data before page goes out of scope; the byte count leaves out the
            // closing NUL.
            const auto* text = reinterpret_cast<const std::byte*> (page.toRawUTF8());
            data.assign (text, text + page.getNumBytesAsUTF8());
            return juce::WebBrowserComponent::Resource { std::move (data), "text/html" };
        }
        else
            return std::nullopt;
        return juce::WebBrowserComponent::Resource { std::move (data), "application/octet-stream" };
    };
    return std::make_unique<juce::WebBrowserComponent> (juce::WebBrowserComponent::Options {}
                                                            .withNativeIntegrationEnabled()
                                                            .withResourceProvider (provider));
}
} // namespace

// C linkage and default visibility let the program that loads the module find this by its plain
// name. The body sets up the processors and queues the steps; none runs until the message loop at
// the end, so code outside the lambdas runs before every step, and locals that steps share are
// captured by reference. Returns 0 when all steps passed, 1 otherwise.
extern "C" __attribute__ ((visibility ("default"))) int vornRunEditorChecks()
{
    // First of all, so that JUCE and the plug-in find their folders, preferences and presets in
    // the temporary home.
    vorn::test::useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI gui;
    const auto music = useSpanishMusicFolderAndRecordingFileManager();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The name holds the default preset, the tempo used without a host and the length in bars; a
    // change to one of those defaults changes the file the export steps wait for.
    const auto exported = music.getChildFile ("Vorn Riser")
                              .getChildFile (juce::CharPointer_UTF8 ("Vorn Riser - Subida Cl\xc3\xa1sica - 120 BPM - 8 compases.wav"));

    VornRiserProcessor processor;
    processor.prepareToPlay (48000, 512);
    // As a plug-in made in a host does (one made here does not): the web view's helper starts now.
    const auto childrenBefore = runningChildren();
    vorn::editor::warmUpWebView();
    const auto childrenWarmedUp = runningChildren();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // The three snapshots are taken here and not in a step, because the helper and the editor are
    // started here; the first step just compares them.
    const auto childrenWithEditor = runningChildren();
    // Steps that click on the first instance's page use this pointer; page checks use the one
    // inside checks. The two are separate, so the step that reopens the editor sets both.
    auto* page = dynamic_cast<juce::WebBrowserComponent*> (editor->getChildComponent (0));
    if (page == nullptr)
    {
        std::cout << "FAILED: the editor has no web view" << std::endl;
        return 1;
    }
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    Checks checks (processor, *editor, *page);
    // Where the page keeps JUCE's frontend library once a later step has imported it; scripts that
    // use it must come after that step, and on the same page.
    const auto module = juce::String ("window.__vornModule");
    // Picks a size in the page's "Tamaño" list, as a user does.
    const auto chooseScale = [] (int percent)
    {
        // The list is opened first, then the option picked by its leading number: parseInt reads
        // 90 from a text like "90 %".
        return "document.getElementById('scaleBtn').click(); [...document.querySelectorAll('#scaleList [role=option]')]"
               ".find(o => parseInt(o.textContent) === " + juce::String (percent) + ").click()";
    };

    // With the help panel open, as the default preferences have it; the height without it is
    // checked further on.
    const auto openingHeight = vorn::native::initialHeight (true);
    // Warming up must add exactly one process, and creating the editor must leave the same set of
    // process ids, so a helper swapped for another would fail too.
    checks.addNative ("the editor's web view takes the helper started with the plug-in: no new process",
                      [&] { return childrenWarmedUp.size() == childrenBefore.size() + 1 && childrenWithEditor == childrenWarmedUp; });
    // Before its page has loaded, as a window manager under load does while the window opens.
    checks.addNative ("a size applied to the window while it opens is nobody's choice: it goes back to the page's, the scale stays",
                      [&] { return editor->getWidth() == 1000 && editor->getHeight() == openingHeight
                                   && std::abs (vorn::prefs::readScale (*vorn::prefs::openStore()) - 1.0) < 1e-9; },
                      [&] { editor->setSize (500, openingHeight / 2); });
    checks.addNative ("the window opens at 1000 wide and the height the page will ask for",
                      [&] { return editor->getWidth() == 1000 && editor->getHeight() == openingHeight; });
    // á is U+00E1, two bytes c3 a1 in UTF-8. Read as Latin-1 those bytes would begin with U+00C3,
    // hence true for the first search and false for the second. The escapes keep the script itself
    // plain ASCII.
    checks.addPage ("the page loads from the editor's resources, doctype line in front, accents intact",
                    "document.readyState + ' ' + (document.doctype && document.doctype.name) + ' ' + document.characterSet "
                    "+ ' ' + (typeof window.__JUCE__) + ' ' + document.documentElement.outerHTML.includes('\\u00e1') + ' ' + document.documentElement.outerHTML.includes('\\u00c3')",
                    "complete html UTF-8 object true false");
    checks.addPage ("the page connects to the plug-in, with no failure toast",
                    "document.body.dataset.bridge + ' ' + document.getElementById('toast').hidden",
                    "connected true");
    // Read from the data already in the page, without asking the plug-in: take 1, 30 values, "out"
    // at -6 and "rateOn" true are what a fresh processor has.
    checks.addPage ("it came with what its first frame shows: where it runs, the tempo, the take and every value",
                    "(s => [s.host.platform, s.host.version, s.status.bpm, s.take.take, Object.keys(s.values).length, s.values.out, "
                    "s.values.rateOn].join(' '))(window.__JUCE__.initialisationData.vornStart[0])",
                    "linux " + juce::String (JucePlugin_VersionString) + " 120 1 30 -6 true");
    // The content's height is rounded up and then limited: a page of 812.3 wants 813, one of 1100
    // gets 1000.
    checks.addPage ("the page asks for its own height and the window follows",
                    "window.innerHeight === Math.min(1000, Math.max(500, "
                    "Math.ceil(document.getElementById('plugin').getBoundingClientRect().height)))",
                    "true");
    checks.addNative ("the editor keeps its width and a height from 500 to 1000",
                      [&] { return editor->getWidth() == 1000 && editor->getHeight() >= 500 && editor->getHeight() <= 1000; });
    // The promise cannot be awaited in an expression, so it sets a flag, and the script gives the
    // height once a poll finds the flag set. Before the fonts are in, text widths and line breaks
    // can differ, and with them the height.
    checks.addPage ("with its own fonts loaded, the page asks for the height the window opened at",
                    "(document.fonts.ready.then(() => window.__vornFontsReady = true), window.__vornFontsReady) && "
                    "Math.ceil(document.getElementById('plugin').getBoundingClientRect().height)",
                    juce::String (openingHeight));
    checks.addNative ("so the window never changed its height", [&] { return editor->getHeight() == openingHeight; });
    // Hides the panel, measures and puts it back in one script run, so no frame is drawn in
    // between. Here shown holds the former hidden flag.
    checks.addPage ("with help off (no learn panel) the page is as high as the window opens then",
                    "(() => { const learn = document.getElementById('learn'), shown = learn.hidden; learn.hidden = true; "
                    "const height = Math.ceil(document.getElementById('plugin').getBoundingClientRect().height); "
                    "learn.hidden = shown; return height; })()",
                    juce::String (vorn::native::initialHeight (false)));
    // The first poll starts the import and ends in an error, as the module is not there yet; a
    // later one finds it. The steps that name the module depend on this one.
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
                        + juce::String (juce::CharPointer_UTF8 ("Listo. Arrastra el recuadro rosado a una pista de audio.")));
    // Each poll calls the function again until an earlier call has left its answer in the window,
    // so the plug-in may get more than one call. Several steps below ask a native function in this
    // same form.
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

    // A TrueType file begins with the version 0x00010000, and getUint32 reads big-endian, as the
    // format is. With the length above 10,000 bytes as well, an error page in the font's place
    // would not pass.
    checks.addPage ("the fonts are served under fonts/, whole TrueType files",
                    "(Promise.all(['Poppins-SemiBold', 'JetBrainsMono-Regular'].map(f => fetch('fonts/' + f + '.ttf')"
                    ".then(r => r.arrayBuffer().then(b => r.status + ' ' + (b.byteLength > 10000 && new DataView(b).getUint32(0) === 0x10000))))).then(a => "
                    "window.__vornFont = a.join(' ')), window.__vornFont)",
                    "200 true 200 true");
    // The last two fields are compared by their type alone, so the step holds whatever they say.
    checks.addPage ("the page learns where it runs: the platform, the version, the scale",
                    "(" + module + ".getNativeFunction('vornGetHost')().then(h => window.__vornHost = "
                    "[h.platform, h.version, h.scale, typeof h.format, typeof h.ableton].join(' ')), window.__vornHost)",
                    "linux " + juce::String (JucePlugin_VersionString) + " 100 string boolean");
    // 90 % of the page's 1000 is 900 wide, and the height is rounded to a whole pixel.
    checks.addNative ("a scale chosen on the page resizes the window around the same page",
                      [&] { return editor->getWidth() == 900 && editor->getHeight() == juce::roundToInt (openingHeight * 0.9); },
                      [&] { page->evaluateJavascript (chooseScale (90)); });
    checks.addPage ("the page is drawn at that scale and still asks for its own height",
                    "document.documentElement.style.zoom + ' ' + window.innerWidth", "0.9 900");
    // Opens a store of its own, so the value comes from what was saved and not from the editor's
    // memory.
    checks.addNative ("and is remembered in the preferences",
                      [&] { return std::abs (vorn::prefs::readScale (*vorn::prefs::openStore()) - 0.9) < 1e-9; });
    // 1250 / 1000 gives 1.25. The resize in the early step left the scale alone, because there the
    // page had not loaded yet; here it has, so the new size counts.
    checks.addNative ("a window the host resizes keeps the scale that shows the whole page, remembered",
                      [&] { return std::abs (vorn::prefs::readScale (*vorn::prefs::openStore()) - 1.25) < 1e-9; },
                      [&] { editor->setSize (1250, juce::roundToInt (openingHeight * 1.25)); });
    checks.addPage ("and the page follows it at that scale",
                    "getComputedStyle(document.documentElement).zoom", "1.25");
    // Later steps count on 100 %: the reopened editor's page must be 1000 wide.
    checks.addNative ("back to 100 %: the window is the page again",
                      [&] { return editor->getWidth() == 1000 && editor->getHeight() == openingHeight; },
                      [&] { page->evaluateJavascript (chooseScale (100)); });
    // Has to run before the lock is switched on further down. The text is compared whole, so the
    // order of the keys counts too.
    checks.addPage ("the preferences come back with their defaults",
                    "(" + module + ".getNativeFunction('vornGetPrefs')().then(p => window.__vornPrefs = JSON.stringify(p)), "
                    "window.__vornPrefs)",
                    R"({"guideSeen":false,"help":true,"keepKeyOut":false})");
    // The guard adds the listener once, however often the script is polled. The event it stores is
    // also used by the building step.
    checks.addPage ("status events arrive with the tempo",
                    "(window.__vornStatusListener = window.__vornStatusListener || "
                    "window.__JUCE__.backend.addEventListener('vornStatus', e => window.__vornStatus = e), "
                    "window.__vornStatus && window.__vornStatus.bpm)",
                    "120");
    // 0.25 has an exact binary form, so the text can be compared without rounding.
    checks.addPage ("a parameter changed natively reaches the page",
                    module + ".getSliderState('rise').getNormalisedValue()", "0.25",
                    [&] { processor.apvts.getParameter ("rise")->setValueNotifyingHost (0.25f); });
    // 0.5 is the middle of the slider, which for pitchStart is 0 in its own units.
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
    // Builds on the 0.5 set in the step before: one key press up must take it above that.
    checks.addNative ("turning the page's knob changes the plug-in's parameter",
                      [&] { return raw (processor, "reverb") > 0.5f; },
                      [&]
                      {
                          page->evaluateJavascript (reverbKnob + ".querySelector('.dial').dispatchEvent("
                                                    "new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }))");
                      });
    // No audio runs by itself in this test, so the command is still there when the condition reads
    // it.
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
                        // Two channels of 512 samples, no more than prepareToPlay announced.
                        juce::AudioBuffer<float> buffer (2, 512);
                        juce::MidiBuffer midi;
                        processor.processBlock (buffer, midi); // no audio device here: one block by hand
                    });

    // Takes: the page shows the plug-in's, changes it, and goes back.
    checks.addPage ("a take restored by the host reaches the page",
                    "document.getElementById('takeVal').textContent", "Toma 4321",
                    [&] { processor.setTake (4321); });
    // The step before set take 4321 and the next expects to return to it, so these three belong
    // together and in this order.
    checks.addNative ("\"Otra toma\" gives the plug-in a new take",
                      [&] { return processor.getTake() != 4321; },
                      [&] { page->evaluateJavascript (click ("newTakeBtn")); });
    checks.addNative ("the back button gives it the take before again",
                      [&] { return processor.getTake() == 4321; },
                      [&] { page->evaluateJavascript (click ("prevTakeBtn")); });

    // Presets of the user's own: the lock, then saving, a second instance, renaming, deleting.
    const auto presets = vorn::userpresets::defaultFolder();
    // The literal is split because c is a hex digit and would be read as part of \x81.
    const auto saved = presets.getChildFile (juce::CharPointer_UTF8 ("Mi Subida \xc3\x81" "cida.vrpreset"));
    const auto savedName = juce::String (juce::CharPointer_UTF8 ("Mi Subida \xc3\x81" "cida"));
    checks.addPage ("the preset browser opens with the lock off",
                    lockState + " + ' ' + " + shown ("userPresets"), "false true",
                    [&] { page->evaluateJavascript (click ("presetBtn")); });
    // The last argument is what a missing flag reads as, so a true has to come from the saved
    // file.
    checks.addNative ("switching the lock on is remembered in the preferences",
                      [&] { return vorn::prefs::readFlag (*vorn::prefs::openStore(), "keepKeyOut", false); },
                      [&] { page->evaluateJavascript (click ("keepKeyOut")); });
    // rise at 0.6 shows that the next preset was really loaded, while key 9 and out -3 are the
    // values set here and not the preset's.
    checks.addNative ("with the lock on, the next preset keeps the key and the output",
                      [&] { return raw (processor, "key") == 9.0f && raw (processor, "out") == -3.0f && std::abs (raw (processor, "rise") - 0.6f) < 1e-4f; },
                      [&]
                      {
                          setRaw (processor, "key", 9.0f);
                          setRaw (processor, "out", -3.0f);
                          page->evaluateJavascript (click ("nextPreset"));
                      });
    // Both clicks go in one script, so the lock is off before the preset changes.
    checks.addNative ("with the lock off, the next preset sets its own key and output again",
                      [&] { return raw (processor, "key") == 0.0f && raw (processor, "out") == -6.0f; },
                      [&]
                      {
                          page->evaluateJavascript (click ("keepKeyOut") + "; " + click ("nextPreset"));
                      });
    checks.addPage ("\"Guardar como…\" asks for a name", shown ("presetForm"), "true",
                    [&]
                    {
                        // These two values make the sound differ from the built-in preset just
                        // loaded, so the saved file is seen to hold the plug-in's current state.
                        // The menu button toggles, so the script clicks it only when the menu is
                        // hidden.
                        setRaw (processor, "rise", 0.33f);
                        setRaw (processor, "key", 7.0f);
                        page->evaluateJavascript ("document.getElementById('presetMenu').hidden && " + click ("presetBtn") + "; " + click ("savePresetBtn"));
                    });
    checks.addNative ("the name with its accent becomes the preset's file, holding the plug-in's sound and take",
                      [&]
                      {
                          // found is tested before it is dereferenced: until the file can be read,
                          // the condition is false and is asked again.
                          const auto found = vorn::userpresets::find (presets, savedName);
                          return saved.existsAsFile() && found && found->values == vorn::userpresets::valuesOf (processor.apvts)
                                 && found->take == processor.getTake();
                      },
                      [&] { page->evaluateJavascript (typeNameAndConfirm (savedName)); });
    // Gives the category's text when the name is right and "false" when it is not, so one expected
    // text checks both.
    checks.addPage ("the page shows the saved preset as the current one, in \"Mis presets\"",
                    "document.getElementById('presetName').textContent === " + jsString (savedName)
                        + " && document.getElementById('presetCat').textContent",
                    "Mis presets");
    // A separate program with the same home, so it knows the preset through its file alone. Every
    // poll starts it afresh.
    checks.addNative ("the renderer lists it after the built-in presets",
                      [&] { return renderToolOutput ({ "--list-presets" }).contains ("31\tMis presets\t" + savedName + "\n"); });
    // An open menu is closed first, so the last click opens it, after the broken file was written.
    checks.addPage ("a file in the folder that is not a preset is named in a toast when the browser opens again",
                    "document.getElementById('toast').textContent.includes('roto.vrpreset')", "true",
                    [&]
                    {
                        presets.getChildFile ("roto.vrpreset").replaceWithText ("{ no es json");
                        page->evaluateJavascript ("document.getElementById('presetMenu').hidden || " + click ("presetBtn") + "; " + click ("presetBtn"));
                    });
    // The calls are chained, each starting when the one before has answered, and the result is set
    // after the fourth. They try a path to save to, a number as the name, an absolute path as the
    // new name and the path of the settings file to delete.
    checks.addPage ("names that are paths, wrong types and missing names get an error and write nothing",
                    "(" + module + ".getNativeFunction('vornSavePreset')('../../fuera').then(a => "
                    + module + ".getNativeFunction('vornSavePreset')(42).then(b => "
                    + module + ".getNativeFunction('vornRenamePreset')(" + jsString (savedName) + ", '/tmp/fuera').then(c => "
                    + module + ".getNativeFunction('vornDeletePreset')('../../Vorn Riser.settings').then(d => "
                    "window.__vornHostile = [a, b, c, d].map(r => r.ok === false && r.error.length > 0).join(' '))))), window.__vornHostile)",
                    "true true true true");
    // The settings file was written by earlier steps, so its absence would mean that the delete
    // had followed the path.
    checks.addNative ("so nothing appeared outside the folder and the preset is still there",
                      [&]
                      {
                          return ! home.getChildFile ("fuera").exists() && ! juce::File ("/tmp/fuera").exists()
                                 && vorn::prefs::storeOptions().getDefaultFile().existsAsFile() && saved.existsAsFile();
                      });

    // A second instance of the plug-in, with its own editor, while the first stays open.
    VornRiserProcessor second;
    second.prepareToPlay (48000, 512);
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor;
    // Null until the step below opens the editor. The lambdas capture the variable by reference,
    // so they see the value it has when they run.
    juce::WebBrowserComponent* secondPage = nullptr;
    checks.addPage ("a second instance's editor connects",
                    "document.body.dataset.bridge", "connected",
                    [&]
                    {
                        secondPage = openEditor (second, secondEditor);
                        checks.switchTo (*secondPage);
                    });
    // The second instance still has its defaults, while earlier steps changed the first, so equal
    // parameters show that the preset was loaded there.
    checks.addNative ("its browser lists the preset, and choosing it gives the same sound as in the first",
                      [&] { return sameParameters (second, processor); },
                      [&]
                      {
                          // the list may still be on its way from the plug-in: look again until it is there
                          secondPage->evaluateJavascript (click ("presetBtn") + "; (function pick() { const item = [...document.querySelectorAll('#userPresets [data-preset]')]"
                                                          ".find(b => b.textContent.trim() === " + jsString (savedName) + "); if (item) item.click(); else setTimeout(pick, 100); })()");
                      });
    const auto renamed = presets.getChildFile (juce::CharPointer_UTF8 ("\xc3\x81" "cida final.vrpreset"));
    checks.addPage ("\"Renombrar…\" asks for the new name", shown ("presetForm"), "true",
                    [&] { secondPage->evaluateJavascript (click ("presetBtn") + "; " + click ("renamePresetBtn")); });
    checks.addNative ("and renames the preset's file",
                      [&] { return renamed.existsAsFile() && ! saved.exists(); },
                      [&] { secondPage->evaluateJavascript (typeNameAndConfirm (juce::CharPointer_UTF8 ("\xc3\x81" "cida final"))); });
    checks.addPage ("\"Borrar…\" asks first", shown ("presetForm") + " && document.getElementById('presetFormMsg').textContent.length > 0", "true",
                    [&] { secondPage->evaluateJavascript (click ("deletePresetBtn")); });
    // The broken file from the earlier step is the witness: it must outlive the delete.
    checks.addNative ("and deletes only that preset's file",
                      [&] { return ! renamed.exists() && presets.getChildFile ("roto.vrpreset").existsAsFile(); },
                      [&] { secondPage->evaluateJavascript (click ("presetFormOk")); });

    // A thousand presets: the browser still opens at once, and their list arrives quickly.
    checks.addPage ("with 1,000 presets in the folder the browser lists them all",
                    "document.querySelectorAll('#userPresets [data-preset]').length", "1000",
                    [&]
                    {
                        // One text for all the files; they differ in name, from "Preset 0000" to
                        // "Preset 0999". The page must count exactly 1000: the preset saved
                        // earlier is deleted by now, and the broken file is not listed as one.
                        const auto text = vorn::userpresets::toText (vorn::userpresets::valuesOf (second.apvts));
                        for (int i = 0; i < 1000; ++i)
                            presets.getChildFile ("Preset " + juce::String (i).paddedLeft ('0', 4) + ".vrpreset").replaceWithText (text);
                        secondPage->evaluateJavascript ("document.getElementById('presetMenu').hidden || " + click ("presetBtn") + "; " + click ("presetBtn"));
                    });
    // getBoundingClientRect() makes the browser lay out the menu before the clock is read, so the
    // time includes the layout. Every poll closes, opens and measures again until one takes under
    // 100 ms.
    checks.addPage ("and opens in under 100 ms",
                    "(() => { const menu = document.getElementById('presetMenu'); if (!menu.hidden) document.getElementById('presetBtn').click(); "
                    "const start = performance.now(); document.getElementById('presetBtn').click(); menu.getBoundingClientRect(); "
                    "const ms = performance.now() - start; window.__vornOpenMs = ms; return ms < 100; })()",
                    "true");
    // Measured once, in contrast to the step above: undefined starts the call and becomes null,
    // null gives 'waiting', and then the number stays. 42 ms gives true, 130 ms gives 'took 130',
    // and a list of another length is marked with -1 and gives 'took -1'. The library is imported
    // before the clock starts.
    checks.addPage ("the list of 1,000 presets crosses from the plug-in in under 100 ms",
                    "(window.__vornListMs === undefined && (window.__vornListMs = null, import('./juce/index.js').then(m => { "
                    "const start = performance.now(); return m.getNativeFunction('vornListPresets')().then(r => "
                    "window.__vornListMs = r.presets.length === 1000 ? performance.now() - start : -1); })), "
                    "(window.__vornListMs === null ? 'waiting' : window.__vornListMs >= 0 && window.__vornListMs < 100 || 'took ' + window.__vornListMs))",
                    "true");
    // Works with the two figures the steps above left in the same page.
    checks.addPage ("what they took", "'opening ' + window.__vornOpenMs.toFixed(1) + ' ms, list ' + window.__vornListMs.toFixed(1) + ' ms'",
                    Checks::printAnswer);

    // The first instance's editor closed and opened again, as a user does: the web view's helper
    // the closed editor leaves shows the new editor's page, so no process is started for it.
    std::set<int> childrenBeforeClosing;
    checks.addPage ("the first instance's editor, closed and opened again, connects",
                    "document.body.dataset.bridge + ' ' + document.getElementById('toast').hidden + ' ' + window.innerWidth",
                    "connected true 1000",
                    [&]
                    {
                        // The snapshot comes before the close, since the next step compares
                        // against it.
                        childrenBeforeClosing = runningChildren();
                        // JUCE wants this before the editor is destroyed; otherwise the processor
                        // would still count the old editor as open and not make a new one.
                        processor.editorBeingDeleted (editor.get());
                        editor.reset();
                        page = openEditor (processor, editor);
                        // Both pointers now lead to the new page; the old one was destroyed with
                        // its editor.
                        checks.switchTo (*page);
                    });
    checks.addNative ("in the helper the closed editor left: no new process",
                      [&] { return runningChildren() == childrenBeforeClosing; });
    // A new page has a new window object, so the listener and the font flag set on the first page
    // are gone and are set again here.
    checks.addPage ("the new page gets the new editor's events, with its own fonts",
                    "(window.__vornStatusListener = window.__vornStatusListener || "
                    "window.__JUCE__.backend.addEventListener('vornStatus', e => window.__vornStatus = e), "
                    "(document.fonts.ready.then(() => window.__vornFontsReady = true), window.__vornFontsReady) && "
                    "document.fonts.check('16px Poppins') && window.__vornStatus && window.__vornStatus.bpm)",
                    "120");

    auto bytesPage = makeResourceBytesPage();
    // 1 << 20 plus 1 is 1048577, so the page must say "1048577 bytes intact, 256 bytes intact". A
    // wrong length, or the position of the first wrong byte, would appear in its place.
    checks.addPage ("a resource larger than the pipe's buffer, and one with every byte value, arrive intact",
                    "window.__vornBytes", juce::String (largeResourceSize) + " bytes intact, 256 bytes intact",
                    [&]
                    {
                        bytesPage->setSize (200, 100);
                        bytesPage->addToDesktop (0);
                        bytesPage->setVisible (true);
                        // The root leads to the provider's "/" branch, the page whose script
                        // fetches the two files.
                        bytesPage->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
                        checks.switchTo (*bytesPage);
                    });

    // A helper that ends (crashes, is killed) while its web view is open: what the web view sends
    // it afterwards must not end the host with SIGPIPE, and closing the web view reaps it.
    std::unique_ptr<juce::WebBrowserComponent> orphanedPage;
    int orphanedHelper = 0, sentToIt = 0;
    // The condition itself does the sending: each poll evaluates one more script, and ten polls,
    // about a second, make it true. The count stays at 0 if no helper was found, so the step then
    // fails at the deadline.
    checks.addNative ("a web view whose helper was killed goes on sending to it, and the host lives on",
                      [&] { orphanedPage->evaluateJavascript ("1"); return orphanedHelper > 0 && ++sentToIt >= 10; },
                      [&]
                      {
                          // The helper is the child that is there after the web view was made and
                          // was not before.
                          const auto before = runningChildren();
                          orphanedPage = std::make_unique<juce::WebBrowserComponent> (juce::WebBrowserComponent::Options {}.withNativeIntegrationEnabled());
                          for (auto child : runningChildren())
                              if (before.count (child) == 0)
                                  orphanedHelper = child;
                          // kill() with 0 would signal the whole process group, this host
                          // included.
                          if (orphanedHelper > 0)
                              kill (orphanedHelper, SIGKILL);
                      });
    // An ended process keeps its /proc entry until its parent has waited for it, so the entry
    // going away is the sign that it was reaped.
    checks.addNative ("and closing it reaps the helper",
                      [&] { return ! juce::File ("/proc/" + juce::String (orphanedHelper)).exists(); },
                      [&] { orphanedPage.reset(); });

    // Every native function the page can call, from the real web view, with arguments of every
    // wrong kind: missing, extra, huge (1 MB), nested, with control characters. Each answers, the
    // host lives on, and nothing is written outside the plug-in's own folder. (Export renders and
    // drag starts a real drag: their arguments are checked by the native tests.)
    std::set<juce::String> filesBeforeOddCalls;
    // Full paths of the files that are not hidden; the step after the odd calls compares a new
    // listing with the one taken before them.
    const auto filesInHome = [home]
    {
        std::set<juce::String> files;
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
            files.insert (entry.getFile().getFullPathName());
        return files;
    };
    // 13 functions, 14 values and 4 argument lists make 728 calls, so a new name or value changes
    // the expected text: one more value adds 52. The first poll starts the run and the later ones
    // report its progress. A rejected promise counts as an answer; silence for 10 seconds does not
    // and ends the run with the function's name. The whole run has to fit in the step's 20
    // seconds.
    checks.addPage ("every native function answers arguments of any kind from the page",
                    "(window.__vornOdd || (window.__vornOdd = 'running', (async () => {"
                    "  const m = await import('./juce/index.js'), start = performance.now();"
                    "  let deep = 1; for (let i = 0; i < 200; ++i) deep = i % 2 ? { a: deep } : [deep];"
                    "  const odd = [undefined, null, NaN, Infinity, -1, 1e308, '', 'x'.repeat(1 << 20), deep, [1, 2, 3], true, "
                    "               'a\\nb\\tc\\u001b[31m\\u0000', '../../../../etc/passwd', { name: 'x', values: 'y' }];"
                    "  const names = ['vornResize', 'vornGetPrefs', 'vornSetPref', 'vornPreview', 'vornReveal', 'vornListPresets',"
                    "                 'vornSavePreset', 'vornRenamePreset', 'vornDeletePreset', 'vornGetHost', 'vornGetTake', 'vornSetTake', 'vornSetScale'];"
                    "  let calls = 0, answered = 0;"
                    "  for (const name of names) for (const v of odd) for (const args of [[v], [v, v, v], ['help', v], []]) {"
                    "    ++calls; window.__vornOddProgress = name + ' ' + calls;"
                    "    const late = new Promise(r => setTimeout(() => r('late'), 10000));"
                    "    const answer = await Promise.race([m.getNativeFunction(name)(...args).then(() => 'ok', () => 'ok'), late]);"
                    "    if (answer === 'ok') ++answered; else return name + ' gave no answer to ' + JSON.stringify(args).slice(0, 60);"
                    "  }"
                    "  window.__vornOddMs = performance.now() - start;"
                    "  return 'answered ' + answered + ' of ' + calls;"
                    "})().then(r => window.__vornOdd = r, e => window.__vornOdd = 'error: ' + e)), "
                    "window.__vornOdd === 'running' ? 'running ' + window.__vornOddProgress : window.__vornOdd)",
                    "answered 728 of 728",
                    [&]
                    {
                        // Listed before the first odd call is sent. The page is the reopened
                        // editor's, which has not imported the library, so the script imports it
                        // itself.
                        filesBeforeOddCalls = filesInHome();
                        checks.switchTo (*page);
                    });
    checks.addPage ("what they took", "(window.__vornOddMs / 1000).toFixed(1) + ' s'", Checks::printAnswer);
    checks.addNative ("and writes nothing outside the plug-in's folder", [&]
                      {
                          // The closing slash keeps a neighbour whose name merely begins alike
                          // from passing as inside the folder.
                          const auto plugInFolder = home.getChildFile ("Vornfeld").getFullPathName() + "/";
                          for (const auto& file : filesInHome())
                              if (filesBeforeOddCalls.count (file) == 0 && ! file.startsWith (plugInFolder))
                              {
                                  std::cout << "  written: " << file << std::endl;
                                  return false;
                              }
                          return true;
                      });

    // Begins the first step; the others follow inside runDispatchLoop(), which returns when
    // finish() stops it.
    checks.run();
    juce::MessageManager::getInstance()->runDispatchLoop();
    // Taken while the editors are still open, or there would be nothing of them to see.
    saveScreenshot();

    // Null when a failure ended the run before the second editor was opened.
    if (secondEditor != nullptr)
    {
        second.editorBeingDeleted (secondEditor.get());
        secondEditor.reset();
    }
    // Editors go before their processors, which are destroyed when this function returns.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    std::cout << (checks.failures == 0 ? "all editor checks passed" : "editor checks FAILED") << std::endl;
    return checks.failures == 0 ? 0 : 1;
}
