# `cmake --install build --prefix PREFIX` puts the renderer in PREFIX/bin (tools/CMakeLists.txt)
# and the plug-ins in PREFIX/lib/vst3 and PREFIX/lib/lv2, where hosts look for them system-wide
# (/usr/local, /usr). Hosts do not look under ~/.local, so a per-user install, with the prefix
# ~/.local, puts the plug-ins in ~/.vst3 and ~/.lv2 instead.
install(CODE [[
    string(REGEX REPLACE "/+$" "" vorn_prefix "${CMAKE_INSTALL_PREFIX}")
    if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "" AND vorn_prefix STREQUAL "$ENV{HOME}/.local")
        set(vorn_plugin_dir_VST3 "$ENV{HOME}/.vst3")
        set(vorn_plugin_dir_LV2 "$ENV{HOME}/.lv2")
    else()
        set(vorn_plugin_dir_VST3 "${vorn_prefix}/lib/vst3")
        set(vorn_plugin_dir_LV2 "${vorn_prefix}/lib/lv2")
    endif()
]])

foreach(format IN ITEMS VST3 LV2)
    if(TARGET VornRiser_${format})
        get_target_property(bundle VornRiser_${format} JUCE_PLUGIN_ARTEFACT_FILE)
        install(CODE "set(vorn_bundle \"${bundle}\")\nset(vorn_format ${format})")
        install(CODE [[
            file(INSTALL DESTINATION "${vorn_plugin_dir_${vorn_format}}" TYPE DIRECTORY FILES "${vorn_bundle}"
                 USE_SOURCE_PERMISSIONS)
        ]])
    endif()
endforeach()
