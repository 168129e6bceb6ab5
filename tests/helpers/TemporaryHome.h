#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace vorn::test
{
// Points HOME and the XDG folders at a fresh temporary folder, so nothing a test does can touch
// the real home folder. Call it first thing in main, before anything reads those variables.
inline void useTemporaryHome()
{
    std::string folder = "/tmp/vorn-test-home-XXXXXX";
    if (mkdtemp (folder.data()) == nullptr)
        std::abort();
    setenv ("HOME", folder.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR" })
        setenv (name, (folder + "/" + name).c_str(), 1);
}
} // namespace vorn::test
