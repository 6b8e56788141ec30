#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qo::tools
{

// A file written beside its destination under a hidden temporary name and moved into place by
// commit() only once every byte is on the disk: a full disk, a failed write or a signal leaves the
// destination as it was and no temporary behind. Replacing a file keeps its mode and owner.
class PendingFile
{
public:
    explicit PendingFile(const juce::File& destination);
    ~PendingFile();

    // Whether the destination can be written at all; says why not. A read-only file is replaced
    // only when forced (the file system would let its owner, and root, replace it anyway).
    static juce::Result checkDestination(const juce::File& destination, bool force = false);

    const juce::File& getTemporaryFile() const { return temporary; }
    const juce::File& getDestination() const { return destination; }

    // A stream into the temporary file that passes every write on at once, so that no failure
    // goes unseen in a buffer flushed on closing; it may be handed to a writer that owns it.
    std::unique_ptr<juce::OutputStream> createStream();

    // Once the stream is gone: every write succeeded and the file holds all its bytes, it is
    // flushed to the disk, takes the replaced file's mode and owner and is renamed into place.
    // For files written by a library of their own (createStream unused), `writtenOk` says
    // whether that library reported success.
    juce::Result commit(bool writtenOk = true);

    // From a signal handler: removes every temporary file still pending in the process.
    static void removeAllNow() noexcept;

    struct Written; // what the stream saw

private:
    juce::File destination, temporary;
    std::shared_ptr<Written> written;
    int slot = -1; // in the signal handler's list
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE(PendingFile)
};

} // namespace qo::tools
