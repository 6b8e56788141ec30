# JUCE's modules are compiled once into qo_juce, which every target of ours links.
# The modules are linked PRIVATE so their sources do not propagate to consumers; their
# include folders, definitions and system libraries are re-exported by hand.

set(QO_JUCE_CONFIG
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0)

if(WIN32)
    # The Windows build finds JUCE's image and compression libraries its own way (see there).
    include(${CMAKE_CURRENT_LIST_DIR}/QoJuceWindows.cmake)
else()
    # Debian's JUCE package does not link the FLAC library that juce_audio_formats refers to.
    pkg_check_modules(QO_FLAC REQUIRED IMPORTED_TARGET flac)
    set(QO_JUCE_SYSTEM_LIBS PkgConfig::QO_FLAC)
    # Only Debian's packaged JUCE, which uses the system's image libraries, defines this target;
    # JUCE's own sources compile theirs in.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        list(PREPEND QO_JUCE_SYSTEM_LIBS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endif()

function(qo_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${ARG_MODULES}
        PUBLIC juce::juce_recommended_config_flags ${QO_JUCE_SYSTEM_LIBS})
    target_compile_definitions(${name} PUBLIC ${QO_JUCE_CONFIG} ${ARG_DEFINITIONS})
    target_compile_features(${name} PUBLIC cxx_std_20)
    foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
        set_property(TARGET ${name} APPEND PROPERTY INTERFACE_${prop} $<TARGET_PROPERTY:${name},${prop}>)
    endforeach()
    # The system libraries of the modules reach consumers as link-only dependencies of a
    # static library, without the module sources.
    if(COMMAND qo_juce_windows_fixes)
        qo_juce_windows_fixes(${name})
    endif()
endfunction()

set(QO_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
    juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_utils)

qo_add_juce_library(qo_juce MODULES ${QO_JUCE_MODULES})
