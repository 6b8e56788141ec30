# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 GCC (posix thread model, which gives
# std::thread and std::mutex). Debian's JUCE is used for the sources; the Windows builds of
# libpng, libjpeg and GoogleTest that JUCE and the tests link come from QO_WIN_DEPS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QO_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QO_MINGW_TRIPLE}-windres)

# Forwarded to the compiler checks' own projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QO_WIN_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QO_MINGW_TRIPLE} ${QO_WIN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's CMake package is the build machine's; its sources compile for either platform.
if(NOT JUCE_DIR)
    file(GLOB QO_JUCE_DIRS /usr/lib/*/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    list(GET QO_JUCE_DIRS 0 QO_JUCE_DIR)
    set(JUCE_DIR "${QO_JUCE_DIR}" CACHE PATH "Debian's JUCE CMake package")
endif()

# The runtime goes into each binary, so the plug-in needs no MinGW DLLs beside the host.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# DWARF 4 is the debug information Wine's dbghelp reads, so stack dumps under Wine name our
# frames; level 1 (function names and line tables) is all a stack needs, at a third of the size
# and compile time of full debug information.
# Windows' 64-bit ABI only guarantees a 16-byte aligned stack while GCC assumes 32 for AVX spills;
# the assembler turns aligned vector moves into unaligned ones so the AVX2 kernel cannot fault on
# a spill (GCC bug 54412).
set(CMAKE_C_FLAGS_INIT "-gdwarf-4 -g1 -Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-gdwarf-4 -g1 -Wa,-muse-unaligned-vector-move")

# Test programs run under Wine.
find_program(QO_WINE wine)
if(QO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QO_WINE}")
endif()
