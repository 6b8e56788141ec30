// Forced into JUCE's graphics module when building for Windows with MinGW (see QoJuceWindows.cmake).
#pragma once

// The same declaration as windows.h's (rpcndr.h), which may repeat it.
typedef unsigned char boolean;

namespace juce::jpeglibNamespace
{
using ::boolean;
}
