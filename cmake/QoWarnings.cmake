# Warnings for our own code only; JUCE's sources are not ours to fix. The option comes first, so
# the first configure of a fresh build folder (CI's) already treats warnings as errors.
option(QO_WERROR "Treat warnings in our code as errors" ON)
add_library(qo_warnings INTERFACE)
target_compile_options(qo_warnings INTERFACE
    -Wall -Wextra -Wshadow
    $<$<BOOL:${QO_WERROR}>:-Werror>)
