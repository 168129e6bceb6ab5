# Sanitizer builds for the tests: VORN_SANITIZE=address (with undefined behaviour) or thread.
# Everything compiled in the tree is instrumented, JUCE's modules included; a finding ends the run.
set(VORN_SANITIZE "" CACHE STRING "address (with undefined behaviour) or thread; empty for a plain build")

if(VORN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(VORN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VORN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VORN_SANITIZE is '${VORN_SANITIZE}': use address, thread or nothing")
endif()

# Sanitizer trees compile at -O1, as the sanitizers advise: it compiles about twice as fast as -O3,
# which counts on a cold cache, and still runs the tests quickly. (JUCE's own -O3 is taken out of
# its recommended flags in cmake/Juce.cmake.)
if(VORN_SANITIZE)
    foreach(lang C CXX)
        string(REPLACE "-O3" "-O1" CMAKE_${lang}_FLAGS_RELEASE "${CMAKE_${lang}_FLAGS_RELEASE}")
    endforeach()
endif()
