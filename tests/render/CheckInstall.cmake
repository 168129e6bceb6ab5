# Installs the build into two throwaway places and checks where everything lands:
#   --prefix WORK/usr          -> WORK/usr/bin, WORK/usr/lib/vst3, WORK/usr/lib/lv2
#   --prefix HOME/.local       -> HOME/.local/bin, HOME/.vst3, HOME/.lv2 (HOME a temporary folder)
# and that nothing of JUCE's own comes along.
file(REMOVE_RECURSE "${WORK_DIR}")

function(install_into prefix home)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install --prefix ${prefix} failed:\n${output}")
    endif()
endfunction()

function(expect path)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "missing after install: ${path}")
    endif()
endfunction()

function(expect_only folder)
    file(GLOB_RECURSE installed RELATIVE "${folder}" "${folder}/*")
    foreach(file IN LISTS installed)
        if(NOT file MATCHES "^(bin/vorn-riser-render|lib/vst3/Vorn Riser\\.vst3/.*|lib/lv2/Vorn Riser\\.lv2/.*|\\.local/bin/vorn-riser-render|\\.vst3/Vorn Riser\\.vst3/.*|\\.lv2/Vorn Riser\\.lv2/.*)$")
            message(FATAL_ERROR "unexpected file installed: ${folder}/${file}")
        endif()
    endforeach()
endfunction()

install_into("${WORK_DIR}/usr" "${WORK_DIR}/elsewhere")
expect("${WORK_DIR}/usr/bin/vorn-riser-render")
expect("${WORK_DIR}/usr/lib/vst3/Vorn Riser.vst3/Contents")
expect("${WORK_DIR}/usr/lib/lv2/Vorn Riser.lv2/manifest.ttl")
expect_only("${WORK_DIR}/usr")

install_into("${WORK_DIR}/home/.local/" "${WORK_DIR}/home")
expect("${WORK_DIR}/home/.local/bin/vorn-riser-render")
expect("${WORK_DIR}/home/.vst3/Vorn Riser.vst3/Contents")
expect("${WORK_DIR}/home/.lv2/Vorn Riser.lv2/manifest.ttl")
expect_only("${WORK_DIR}/home")

file(REMOVE_RECURSE "${WORK_DIR}")
