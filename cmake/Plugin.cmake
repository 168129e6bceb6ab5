# The plug-in: one shared-code static library (target VornRiser) that tests, benchmarks and tools
# link, and one thin wrapper target per format.
set(VORN_LV2_URI "urn:vornfeld:vorn-riser")

if(APPLE)
    set(VORN_FORMATS AU VST3 Standalone)
elseif(VORN_SANITIZE)
    set(VORN_FORMATS VST3 LV2) # what the console host tests load
else()
    set(VORN_FORMATS VST3 LV2 Standalone)
endif()

# Writing the LV2 bundle's ui.ttl creates the editor, whose web view needs a display. JUCE runs
# whatever target is called juce_lv2_helper for that step: make it its own helper, run through
# scripts/with-display.sh, which lends it a virtual display when the build runs headless.
if(NOT APPLE)
    add_executable(vorn_lv2_manifest_helper
        "${JUCE_DIR}/modules/juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp")
    target_compile_features(vorn_lv2_manifest_helper PRIVATE cxx_std_17)
    find_package(Threads REQUIRED)
    target_link_libraries(vorn_lv2_manifest_helper PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
    # Creating and dropping a web view at once has crashed the helper now and then on a loaded
    # machine, so it gets three tries.
    file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/lv2-helper.sh"
        CONTENT "#!/bin/sh
for attempt in 1 2 3; do
    '${CMAKE_CURRENT_SOURCE_DIR}/scripts/with-display.sh' '$<TARGET_FILE:vorn_lv2_manifest_helper>' \"$@\" && exit 0
    echo \"LV2 manifest helper failed (attempt $attempt of 3)\" >&2
done
exit 1
"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    add_executable(juce_lv2_helper IMPORTED)
    set_target_properties(juce_lv2_helper PROPERTIES IMPORTED_LOCATION "${CMAKE_CURRENT_BINARY_DIR}/lv2-helper.sh")
endif()

juce_add_plugin(VornRiser
    PRODUCT_NAME "Vorn Riser"
    COMPANY_NAME "Vornfeld"
    BUNDLE_ID "com.vornfeld.vornriser"
    PLUGIN_MANUFACTURER_CODE Vrnf
    PLUGIN_CODE Vrsr
    FORMATS ${VORN_FORMATS}
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_WEB_BROWSER TRUE
    VST3_CATEGORIES Instrument Synth
    AU_MAIN_TYPE kAudioUnitType_MusicDevice
    AU_EXPORT_PREFIX Vorn_RiserAU
    LV2URI "${VORN_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE)

if(TARGET VornRiser_LV2)
    add_dependencies(VornRiser_LV2 vorn_lv2_manifest_helper)
endif()

target_sources(VornRiser PRIVATE
    # engine: the timeline and master section, one unit per layer, shared DSP helpers
    Source/engine/BandLimitedStep.cpp
    Source/engine/FmBell.cpp
    Source/engine/HitLayer.cpp
    Source/engine/NoiseLayer.cpp
    Source/engine/PitchLayer.cpp
    Source/engine/Reverb.cpp
    Source/engine/RiserEngine.cpp
    # plug-in shell: parameters, processor, presets
    Source/shell/Parameters.cpp
    Source/shell/PluginProcessor.cpp
    Source/shell/Presets.cpp
    Source/shell/UserPresets.cpp
    Source/shell/SafeFile.cpp
    Source/shell/SafeText.cpp
    Source/shell/SongBuilds.cpp
    # editor bridge: the web view, its native functions, resources and preferences
    Source/bridge/EditorSize.cpp
    Source/bridge/NativeFunctions.cpp
    Source/bridge/PluginEditor.cpp
    Source/bridge/Preferences.cpp
    Source/bridge/UiResources.cpp
    Source/bridge/WebViewWarmUp.cpp
    # export: offline renders into WAV files
    Source/export/WavExport.cpp)

# The page (its markup, style and scripts), its fonts (Poppins and JetBrains Mono: scripts/fetch-fonts.sh puts
# them in ui/fonts/) and JUCE's frontend library, compiled in and served to the web view by file name.
set(VORN_UI_FILES
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/index.html"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/style.css"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/texts.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/model.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/page.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/help.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/controls.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/curve.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/view.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/bridge.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/transport.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/stores.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/presets.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/app.js"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/fonts/Poppins-Regular.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/fonts/Poppins-SemiBold.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/fonts/Poppins-Bold.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/fonts/JetBrainsMono-Regular.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/fonts/JetBrainsMono-SemiBold.ttf"
    "${JUCE_DIR}/modules/juce_gui_extra/native/javascript/index.js"
    "${JUCE_DIR}/modules/juce_gui_extra/native/javascript/check_native_interop.js")
foreach(file IN LISTS VORN_UI_FILES)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "Missing ${file}: run scripts/fetch-fonts.sh (fonts) or scripts/setup-deps.sh (JUCE).")
    endif()
endforeach()
juce_add_binary_data(VornRiserUi HEADER_NAME BinaryData.h NAMESPACE BinaryData SOURCES ${VORN_UI_FILES})
set_target_properties(VornRiserUi PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

target_include_directories(VornRiser PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Source")

target_compile_definitions(VornRiser PUBLIC
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    # The Standalone offers JACK beside ALSA (JUCE loads the JACK library at run time).
    JUCE_JACK=1
    # Debian's JUCE patch defines this from the product name before JUCE reads LV2URI.
    JucePlugin_LV2URI="${VORN_LV2_URI}")

target_link_libraries(VornRiser
    PRIVATE
        VornRiserUi
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Tests, benchmarks and tools link the plug-in's shared code instead of compiling JUCE again. Like
# JUCE's own format wrappers, they take its include folders and definitions.
function(vorn_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:VornRiser,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:VornRiser,COMPILE_DEFINITIONS>,EXCLUDE,JucePlugin_Build_|JUCE_SHARED_CODE>)
    target_link_libraries(${target} PRIVATE VornRiser)
endfunction()

# The engine never reads errno or floating-point exception flags, so its maths may skip setting
# them; without the flags to keep, the compiler may work out both sides of a choice and vectorise
# loops with branches in them. Neither changes a computed value.
file(GLOB VORN_ENGINE_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/Source/engine/*.cpp")
set_source_files_properties(${VORN_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS "-fno-math-errno;-fno-trapping-math")
