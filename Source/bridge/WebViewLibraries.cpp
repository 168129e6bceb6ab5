#include "WebViewLibraries.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <thread>
#endif

namespace vorn::editor
{
void loadWebViewLibrariesInBackground()
{
   #if JUCE_LINUX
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
    static Loader loader;
   #endif
}
} // namespace vorn::editor
