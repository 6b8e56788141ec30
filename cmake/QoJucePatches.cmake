# JUCE's VST3 wrapper, mended for this product. The system's JUCE is never edited: the build copies
# the plug-in client module (and any other file a patch names) into the build folder, applies the
# patches in cmake/juce-patches/ there, and compiles the VST3 wrapper from that copy. Each patch
# names the JUCE version it was made for and why; a patch for another version, or one that no
# longer applies, stops the configure rather than build the unmended wrapper.

find_program(QO_PATCH_PROGRAM patch REQUIRED)
file(GLOB QO_JUCE_PATCHES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch)
list(SORT QO_JUCE_PATCHES)
set(QO_JUCE_PATCHED_DIR ${CMAKE_BINARY_DIR}/juce-patched)

function(qo_prepare_patched_juce)
    set(staging ${CMAKE_BINARY_DIR}/juce-patched.staging)
    file(REMOVE_RECURSE ${staging})
    file(COPY ${JUCE_MODULES_DIR}/juce_audio_plugin_client DESTINATION ${staging})
    foreach(patch ${QO_JUCE_PATCHES})
        get_filename_component(name ${patch} NAME)
        file(STRINGS ${patch} version_line REGEX "^JUCE: " LIMIT_COUNT 1)
        string(REGEX REPLACE "^JUCE: *" "" patch_version "${version_line}")
        if(NOT patch_version STREQUAL JUCE_VERSION)
            message(FATAL_ERROR "JUCE patch ${name} was made for JUCE ${patch_version}, but the build "
                "uses JUCE ${JUCE_VERSION} (${JUCE_MODULES_DIR}). Check whether the mend is still needed, "
                "then remake or remove the patch.")
        endif()
        file(STRINGS ${patch} targets REGEX "^\\+\\+\\+ b/")
        foreach(target_line ${targets})
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" path "${target_line}")
            if(NOT EXISTS ${staging}/${path})
                get_filename_component(folder ${staging}/${path} DIRECTORY)
                file(COPY ${JUCE_MODULES_DIR}/${path} DESTINATION ${folder})
            endif()
        endforeach()
        execute_process(
            COMMAND ${QO_PATCH_PROGRAM} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -i ${patch}
            WORKING_DIRECTORY ${staging}
            RESULT_VARIABLE failed
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(failed)
            message(FATAL_ERROR "JUCE patch ${name} no longer applies to ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()

    # Only files whose content changed are rewritten, so a configure alone recompiles nothing.
    file(GLOB_RECURSE staged RELATIVE ${staging} ${staging}/*)
    foreach(path ${staged})
        get_filename_component(folder ${QO_JUCE_PATCHED_DIR}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(COPY_FILE ${staging}/${path} ${QO_JUCE_PATCHED_DIR}/${path} ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE ${staging})
endfunction()

qo_prepare_patched_juce()

# The VST3 target compiles the wrapper from the patched copy, whose headers come before JUCE's.
function(qo_use_patched_juce_vst3 target)
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
        ${QO_JUCE_PATCHED_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
    target_include_directories(${target} BEFORE PRIVATE ${QO_JUCE_PATCHED_DIR})
endfunction()
