# ccache pays off for repeated builds on the same machine; it is used whenever installed.
find_program(QO_CCACHE ccache)
if(QO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${QO_CCACHE}" CACHE STRING "")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QO_CCACHE}" CACHE STRING "")
endif()
