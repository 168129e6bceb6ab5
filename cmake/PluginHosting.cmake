# JUCE's plug-in hosting classes (VST3 and LV2), compiled once into a static library that the
# console host tests and the host benchmarks both link, as the plug-in's shared code is.
add_library(vorn_plugin_hosting STATIC)
target_link_libraries(vorn_plugin_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)
# Debian's JUCE draws images with the system's libpng and libjpeg.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(vorn_plugin_hosting PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
target_compile_definitions(vorn_plugin_hosting PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_STANDALONE_APPLICATION=1)

# The console host is the tests' tool, not the code under test: sanitizer trees compile it plain
# (its copy of JUCE's modules was a third of the address tree's compile time on a cold cache), and
# the plug-ins it loads and the tests themselves stay instrumented.
if(VORN_SANITIZE)
    target_compile_options(vorn_plugin_hosting PRIVATE -fno-sanitize=all)
endif()

# A console program on the hosting classes: their include folders and definitions, and the library.
function(vorn_use_plugin_hosting target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:vorn_plugin_hosting,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:vorn_plugin_hosting,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE vorn_plugin_hosting)
endfunction()
