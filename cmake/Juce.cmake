# JUCE 8.0.6 comes from scripts/setup-deps.sh, which unpacks it outside the repository.
set(JUCE_DIR "/opt/juce-deps/JUCE-8.0.6" CACHE PATH "The JUCE 8.0.6 source tree")

if(NOT EXISTS "${JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${JUCE_DIR}: run scripts/setup-deps.sh first, "
                        "or pass -DJUCE_DIR=<path>.")
endif()

# JUCE's own install rules (its CMake package and helper tools) are none of ours: `cmake --install`
# skips its folder.
install(CODE "set(CMAKE_INSTALL_LOCAL_ONLY TRUE)")
add_subdirectory("${JUCE_DIR}" juce EXCLUDE_FROM_ALL)
install(CODE "unset(CMAKE_INSTALL_LOCAL_ONLY)")

# JUCE's recommended flags add -O3 in Release; sanitizer trees keep their -O1 (cmake/Sanitizers.cmake).
if(VORN_SANITIZE)
    set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS "")
endif()

# Code a sanitizer tree compiles plain, to keep a first run on a cold cache short. HarfBuzz and
# SheenBidi, the text shaping libraries JUCE bundles, are not ours and our code reaches them only
# through JUCE's text layout: instrumented, HarfBuzz alone took a third of a tree's compile time.
# JUCE's window, graphics and web view modules are compiled plain too: the sanitizer runs open no
# window (the real web view and the hosts' windows are checked in the plain tree), and our editor
# code on top of them stays instrumented. A sanitizer still checks every call our code makes.
if(VORN_SANITIZE)
    set(VORN_PLAIN_IN_SANITIZER_TREES
        "${JUCE_DIR}/modules/juce_graphics/juce_graphics_Harfbuzz.cpp"
        "${JUCE_DIR}/modules/juce_graphics/juce_graphics_Sheenbidi.c")
    set(plain_modules juce_graphics juce_gui_basics juce_gui_extra)
    # The thread run checks the threads of ours (the processor, the export, the renderer's pool),
    # which run on JUCE's core, events, data structures and audio modules. Nothing of the audio
    # devices runs in its tests either.
    if(VORN_SANITIZE STREQUAL "thread")
        list(APPEND plain_modules juce_audio_devices juce_audio_utils)
    endif()
    foreach(module IN LISTS plain_modules)
        list(APPEND VORN_PLAIN_IN_SANITIZER_TREES "${JUCE_DIR}/modules/${module}/${module}.cpp")
    endforeach()
    set_source_files_properties(${VORN_PLAIN_IN_SANITIZER_TREES} DIRECTORY "${CMAKE_SOURCE_DIR}"
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
endif()
