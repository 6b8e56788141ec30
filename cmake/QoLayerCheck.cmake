# A test program links only its layer's library and the ones below, but every header of the tree
# sits under the one include root: a higher layer's header (or a test helper that brings one)
# would still compile into a lower layer's tests. This check refuses such an include. It runs as a
# build step of the program, again whenever one of its sources changes.
#
# Included: qo_check_layer(target layer) with layer core, gui or plugin.
# As a script: cmake -DLAYER=<layer> -DLIST=<file of source paths> -DSTAMP=<file> -P QoLayerCheck.cmake

function(qo_layer_forbidden layer out)
    if(layer STREQUAL "core")
        set(forbidden "gui/|plugins/|tools/|helpers/(GuiFixtures|PanelLayout|LimiterFixture)\\.h")
    elseif(layer STREQUAL "gui")
        set(forbidden "plugins/|tools/|helpers/LimiterFixture\\.h")
    elseif(layer STREQUAL "plugin")
        set(forbidden "tools/")
    else()
        message(FATAL_ERROR "unknown test layer '${layer}'")
    endif()
    set(${out} "${forbidden}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    qo_layer_forbidden("${LAYER}" forbidden)
    file(STRINGS "${LIST}" sources)
    set(failed FALSE)
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" hits REGEX "^#include \"(${forbidden})")
        foreach(hit IN LISTS hits)
            message(SEND_ERROR "${source}: ${hit}: above the ${LAYER} layer's tests")
            set(failed TRUE)
        endforeach()
    endforeach()
    if(NOT failed)
        file(TOUCH "${STAMP}")
    endif()
    return()
endif()

set(QO_LAYER_CHECK_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(qo_check_layer target layer)
    qo_layer_forbidden("${layer}" forbidden) # an unknown layer fails the configure
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(paths)
    foreach(source IN LISTS sources)
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${dir}")
        list(APPEND paths "${source}")
    endforeach()
    set(list "${CMAKE_CURRENT_BINARY_DIR}/${target}.layer-sources")
    list(JOIN paths "\n" text)
    # Rewritten only when the sources change, so a configure alone does not run the check again.
    set(previous)
    if(EXISTS "${list}")
        file(READ "${list}" previous)
    endif()
    if(NOT previous STREQUAL "${text}\n")
        file(WRITE "${list}" "${text}\n")
    endif()
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.layer-checked")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} "-DLIST=${list}" "-DSTAMP=${stamp}" -P "${QO_LAYER_CHECK_SCRIPT}"
        DEPENDS ${paths} "${list}" "${QO_LAYER_CHECK_SCRIPT}"
        COMMENT "Checking that ${target} includes nothing above the ${layer} layer"
        VERBATIM)
    add_custom_target(${target}_layer_check DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_layer_check)
endfunction()
