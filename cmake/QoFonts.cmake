# The embedded typefaces. The licensed faces (CoFo Sans Regular and Medium, Hanken Grotesk) are
# taken from QO_FONT_DIR when a vendor supplies them; Inter's regular and medium faces fall back to
# Debian's fonts-inter. Each file is embedded under the name the typeface cache looks up, so a
# missing face simply leaves its role to the cache's fallbacks.

set(QO_FONT_NAMES "CoFoSans.ttf" "CoFoSans-Medium.ttf" "HankenGrotesk.ttf" "Inter.ttf" "Inter-Medium.ttf")
set(QO_SYSTEM_INTER "/usr/share/fonts/opentype/inter/Inter-Regular.otf" CACHE FILEPATH
    "Inter regular face used when the font folder has no Inter.ttf")
set(QO_SYSTEM_INTER_MEDIUM "/usr/share/fonts/opentype/inter/Inter-Medium.otf" CACHE FILEPATH
    "Inter medium face used when the font folder has no Inter-Medium.ttf")
set(QO_SYSTEM_FONT_Inter.ttf "${QO_SYSTEM_INTER}")
set(QO_SYSTEM_FONT_Inter-Medium.ttf "${QO_SYSTEM_INTER_MEDIUM}")

set(QO_FONT_STAGE "${CMAKE_BINARY_DIR}/fonts")
file(MAKE_DIRECTORY "${QO_FONT_STAGE}")
set(QO_FONT_FILES)
foreach(name IN LISTS QO_FONT_NAMES)
    set(source "${QO_FONT_DIR}/${name}")
    if(NOT EXISTS "${source}" AND DEFINED "QO_SYSTEM_FONT_${name}" AND EXISTS "${QO_SYSTEM_FONT_${name}}")
        set(source "${QO_SYSTEM_FONT_${name}}")
    endif()
    if(EXISTS "${source}")
        # Staged under the looked-up name: the binary data keeps the file name it was made from.
        configure_file("${source}" "${QO_FONT_STAGE}/${name}" COPYONLY)
        list(APPEND QO_FONT_FILES "${QO_FONT_STAGE}/${name}")
    else()
        message(STATUS "Font ${name} not supplied; the typeface cache falls back for its role")
    endif()
endforeach()

if(QO_FONT_FILES)
    juce_add_binary_data(qo_fonts NAMESPACE QoFonts HEADER_NAME QoFontsData.h SOURCES ${QO_FONT_FILES})
    target_compile_definitions(qo_fonts INTERFACE QO_HAS_EMBEDDED_FONTS=1)
else()
    message(WARNING "No font files found; every font function uses JUCE's default face")
    add_library(qo_fonts INTERFACE)
    target_compile_definitions(qo_fonts INTERFACE QO_HAS_EMBEDDED_FONTS=0)
endif()
