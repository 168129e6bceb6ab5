// Loads the editor checks module and runs them.
#include <dlfcn.h>

#include <cstdio>

int main()
{
    void* module = dlopen (VORN_EDITOR_CHECKS, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::printf ("FAILED: %s\n", dlerror());
        return 1;
    }
    auto* run = reinterpret_cast<int (*)()> (dlsym (module, "vornRunEditorChecks"));
    return run != nullptr ? run() : 1;
}
