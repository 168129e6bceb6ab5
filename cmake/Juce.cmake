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
