#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>

namespace qo::test
{

// A file made with the exact bytes of its name, which JUCE's strings cannot always carry.
inline bool writeRawFile(const juce::File& folder, const std::string& fileName, const std::string& bytes)
{
    if (!folder.createDirectory().wasOk())
        return false;
    std::ofstream out(folder.getFullPathName().toStdString() + "/" + fileName, std::ios::binary);
    out << bytes;
    return out.good();
}

// While it lives the process acts as an unprivileged user, so that file modes bind as they do
// for the users this is for (root reads a mode-000 file). `active` is false when the process
// is not root or could not change.
struct UnprivilegedScope
{
    UnprivilegedScope() : active(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~UnprivilegedScope()
    {
        if (active && ::seteuid(0) != 0)
            std::abort(); // every later test would run unprivileged
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;
    const bool active;
};

// Whether a row that needs file modes to bind can run: true when not root, or root could step down.
inline bool modesBind(const UnprivilegedScope& scope)
{
    return ::geteuid() != 0 || scope.active;
}

} // namespace qo::test
#endif
