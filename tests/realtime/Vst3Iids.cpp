// The interface IDs of the VST3 SDK's headers, which a program hosting a module defines once.
#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>
