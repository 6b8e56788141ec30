# Sanitizer builds. QO_SANITIZE lists the sanitizers for every target of the tree, JUCE's own
# compile included (a half-instrumented process reports false races and misses overflows):
#   -DQO_SANITIZE="address;undefined"   memory errors, leaks and undefined behaviour
#   -DQO_SANITIZE=thread                data races
# With clang and "address", QO_FUZZ adds libFuzzer's coverage to the libraries so the same tree
# builds the fuzz targets beside the unit tests.

set(QO_SANITIZE "" CACHE STRING "Sanitizers for the whole build, for example address;undefined or thread")

if(QO_SANITIZE)
    if("thread" IN_LIST QO_SANITIZE AND "address" IN_LIST QO_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    list(JOIN QO_SANITIZE "," qo_sanitizers)
    # Any report ends the run, so a finding cannot scroll past as a warning. Line tables keep the
    # reports readable at little cost.
    add_compile_options(-fsanitize=${qo_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=${qo_sanitizers})
    message(STATUS "Sanitizers: ${qo_sanitizers}")
endif()

# A plug-in module is linked with --no-undefined, but in a sanitizer tree it cannot carry the
# sanitizer's runtime: one runtime serves the process, linked into the host program, which exports
# it to the modules it loads. There the module leaves the runtime's symbols to the host (the last
# -z option wins); the main build keeps the check.
function(qo_module_takes_sanitizer_runtime_from_host target)
    if(QO_SANITIZE)
        target_link_options(${target} PRIVATE LINKER:-z,undefs)
    endif()
endfunction()

set(qo_fuzz_default OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND "address" IN_LIST QO_SANITIZE)
    set(qo_fuzz_default ON)
endif()
option(QO_FUZZ "Build the libFuzzer targets (clang with QO_SANITIZE containing address)" ${qo_fuzz_default})

if(QO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QO_FUZZ needs clang")
    endif()
    # Coverage for the fuzzer in every library; only the fuzz programs link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
