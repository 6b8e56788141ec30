# The Linux binaries we ship are hardened as Debian builds its packages (dpkg-buildflags): stack
# protector, fortified libc calls and full RELRO, JUCE's compile included. Sanitizer builds go
# without (their runtime replaces the same calls); the fortified calls need an optimising build.

option(QO_HARDENING "Build with Debian's hardening flags (Linux)" ON)

if(QO_HARDENING AND NOT WIN32 AND NOT QO_SANITIZE)
    add_compile_options(-fstack-protector-strong)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
