# JUCE for the Windows build. Debian's JUCE has its bundled zlib, libpng, libjpeg, FLAC and Ogg
# removed and includes the system's headers instead, so the Windows build supplies Windows builds
# of them: zlib from Debian's MinGW package, libpng and libjpeg built from Debian's sources into
# QO_WIN_DEPS_PREFIX by scripts/build-windows.sh. Nothing of ours reads FLAC or Ogg files, so
# those formats are left out rather than cross-built.

list(REMOVE_ITEM QO_JUCE_CONFIG JUCE_USE_FLAC=1)
list(APPEND QO_JUCE_CONFIG JUCE_USE_FLAC=0)

# Static archives by full name: the MinGW zlib package also ships an import library for its DLL.
find_library(QO_WIN_PNG NAMES libpng16.a REQUIRED)
find_library(QO_WIN_JPEG NAMES libjpeg.a REQUIRED)
find_library(QO_WIN_ZLIB NAMES libz.a REQUIRED)
find_path(QO_WIN_IMAGE_INCLUDE NAMES png.h jpeglib.h jpegint.h REQUIRED)
find_path(QO_WIN_ZLIB_INCLUDE NAMES zlib.h REQUIRED)

add_library(qo_juce_windows_libs INTERFACE)
target_include_directories(qo_juce_windows_libs SYSTEM INTERFACE ${QO_WIN_IMAGE_INCLUDE} ${QO_WIN_ZLIB_INCLUDE})
# libpng refers to zlib, so zlib comes after it.
target_link_libraries(qo_juce_windows_libs INTERFACE ${QO_WIN_PNG} ${QO_WIN_JPEG} ${QO_WIN_ZLIB})
set(QO_JUCE_SYSTEM_LIBS qo_juce_windows_libs)

# JUCE's JPEG loader includes jpeglib.h inside a namespace of its own after windows.h has
# declared a global `boolean`; libjpeg's Windows configuration then leaves its own `boolean` out
# and the loader's `using jpeglibNamespace::boolean` finds none. The forced header gives that
# namespace the global one. Only the graphics module's file includes the loader, so only it gets
# the header.
set(QO_JPEG_BOOLEAN_HEADER ${CMAKE_CURRENT_LIST_DIR}/mingw/JpegBoolean.h)
function(qo_juce_windows_fixes target)
    set_source_files_properties(${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp
        TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "-include;${QO_JPEG_BOOLEAN_HEADER}")
endfunction()
