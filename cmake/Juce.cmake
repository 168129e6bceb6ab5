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

# HarfBuzz and SheenBidi, the text shaping libraries JUCE bundles, are not ours and our code does not
# reach into them but through JUCE's text layout: instrumented, HarfBuzz alone took a third of a
# sanitizer tree's compile time on a cold cache. Sanitizer trees compile them plain (a sanitizer
# still checks every call our code and the rest of JUCE make).
if(VORN_SANITIZE)
    set(VORN_UNCHECKED_THIRD_PARTY
        "${JUCE_DIR}/modules/juce_graphics/juce_graphics_Harfbuzz.cpp"
        "${JUCE_DIR}/modules/juce_graphics/juce_graphics_Sheenbidi.c")
    set_source_files_properties(${VORN_UNCHECKED_THIRD_PARTY} DIRECTORY "${CMAKE_SOURCE_DIR}"
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
endif()
