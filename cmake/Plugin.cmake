# The plug-in: one shared-code static library (target VornRiser) that tests, benchmarks and tools
# link, and one thin wrapper target per format.
set(VORN_LV2_URI "urn:vornfeld:vorn-riser")

if(APPLE)
    set(VORN_FORMATS AU VST3 Standalone)
else()
    set(VORN_FORMATS VST3 LV2 Standalone)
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

target_sources(VornRiser PRIVATE
    Source/Parameters.cpp
    Source/PluginProcessor.cpp
    Source/RiserEngine.cpp)

target_include_directories(VornRiser PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Source")

target_compile_definitions(VornRiser PUBLIC
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    # Debian's JUCE patch defines this from the product name before JUCE reads LV2URI.
    JucePlugin_LV2URI="${VORN_LV2_URI}")

target_link_libraries(VornRiser
    PRIVATE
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
