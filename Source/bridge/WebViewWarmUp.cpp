#include "WebViewWarmUp.h"

#if JUCE_LINUX
 #include <cstdlib>
 #include <dlfcn.h>
 #include <thread>
#endif

namespace vorn::editor
{
#if JUCE_LINUX
namespace
{
// The helper starts GTK on the display: without one it prints a warning ("cannot open display")
// and lingers until it is ended, for nothing. The editor, opened later on a display, starts a
// helper of its own.
bool displayCanBeOpened()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    const auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close> (dlsym (x11, "XCloseDisplay"));
    void* display = open != nullptr && close != nullptr ? open (nullptr) : nullptr;
    if (display != nullptr)
        close (display);
    dlclose (x11);
    return display != nullptr;
}
} // namespace
#endif

juce::WebBrowserComponent::Options baseWebOptions()
{
    return juce::WebBrowserComponent::Options {}.withNativeIntegrationEnabled();
}

void warmUpWebView()
{
   #if JUCE_LINUX
    if (! displayCanBeOpened())
        return;

    // JUCE's web view opens these on the message thread when the editor first opens, which froze
    // a host for about 0.2 s; opened here first, they are already in the process then. The names
    // and flags are the web view's own. Never closed, as the web view never closes them.
    struct Loader
    {
        std::thread thread { []
        {
            for (const auto* name : { "libglib-2.0.so", "libgtk-3.so", "libsoup-3.0.so", "libjavascriptcoregtk-4.1.so",
                                      "libwebkit2gtk-4.1.so" })
                dlopen (name, RTLD_LOCAL | RTLD_NOW);
        } };

        // The plug-in may be unloaded soon after it is loaded (a host scanning plug-ins): its code
        // must outlive the thread.
        ~Loader() { thread.join(); }
    };

    // The helper and WebKit take 0.2-0.3 s to start, which the host spends meanwhile on its own
    // start and on loading the plug-in, instead of after it has asked for the editor. Starting it
    // needs the plug-in's own path, which JUCE finds (once) under the dynamic loader's lock: found
    // before the libraries start loading, it does not wait for them.
    juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    static Loader loader;
    const auto startHelper = [] { juce::WebBrowserComponent::prepareForOptions (baseWebOptions()); };
    if (juce::MessageManager::existsAndIsCurrentThread())
        startHelper();
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync (startHelper);
   #endif
}
} // namespace vorn::editor
