/*
 * Writes a file under a hidden temporary name beside its destination and renames it into place
 * once it is complete, so the destination holds either the old file or the whole new one. The
 * stream from createStream notes its failures and length in a state shared with the PendingFile.
 * The caller must destroy that stream before commit, which checks the notes, syncs and renames.
 * Without a successful commit the destructor deletes the temporary. A fixed table of paths lets
 * removeAllNow do the same from a signal handler.
 */
#include "tools/render/PendingFile.h"

#include "core/SmallFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qo::tools
{

namespace
{

juce::String quoted(const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

juce::String reasonOf(const juce::Result& status)
{
    return status.getErrorMessage().isNotEmpty() ? status.getErrorMessage() : juce::String("unknown error");
}

// The temporaries a signal handler removes: fixed storage, read with lock-free atomics only.
struct Slot
{
    // Marks the slot as owned; the compare-exchange in claimSlot lets one thread win it.
    std::atomic<bool> claimed{false};
    // Set once path is complete. removeAllNow looks at this flag alone, so it skips a slot whose
    // path is still being copied.
    std::atomic<bool> ready{false};
    char path[4096];
};
constexpr int numSlots = 64;
Slot slots[numSlots];

// Gives -1 when the path is too long or all 64 slots are taken. The file is still written as usual
// then, but removeAllNow does not know of it.
int claimSlot(const juce::File& file)
{
    const auto* utf8 = file.getFullPathName().toRawUTF8();
    const auto length = std::strlen(utf8);
    // The length must stay below 4096 to leave room for the final null: 4095 bytes fit, 4096 do
    // not and the loop never starts.
    for (int i = 0; i < numSlots && length < sizeof(Slot::path); ++i)
        if (bool expected = false; slots[i].claimed.compare_exchange_strong(expected, true))
        {
            std::memcpy(slots[i].path, utf8, length + 1);
            // Pairs with the acquire load in removeAllNow: whoever sees ready as true also sees
            // the whole path.
            slots[i].ready.store(true, std::memory_order_release);
            return i;
        }
    return -1;
}

void releaseSlot(int i)
{
    if (i < 0)
        return;
    // ready must fall before claimed. The other way round, a new owner could claim the slot and
    // set ready, only to have it cleared here.
    slots[i].ready.store(false);
    slots[i].claimed.store(false);
}

// Puts the file's bytes on the disk: a full or failing disk often shows only here.
juce::Result syncToDisk(const juce::File& file)
{
#if !JUCE_WINDOWS
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return juce::Result::fail(std::strerror(errno));
    const bool synced = ::fsync(fd) == 0;
    // Saved at once, because close may overwrite errno.
    const int syncError = errno;
    // close stands first in the condition so that it runs even after a failed sync; the sync's
    // error is then the one reported.
    if (::close(fd) != 0 || !synced)
        return juce::Result::fail(std::strerror(synced ? errno : syncError));
#else
    juce::ignoreUnused(file);
#endif
    return juce::Result::ok();
}

// The replaced file's mode, owner and group, as far as this user may give them.
void takeModeAndOwner(const juce::File& from, const juce::File& to)
{
#if !JUCE_WINDOWS
    struct stat info
    {
    };
    if (::stat(from.getFullPathName().toRawUTF8(), &info) != 0)
        return;
    // The mask 07777 below drops the file type that st_mode also carries: 0100644 becomes 0644.
    const auto* path = to.getFullPathName().toRawUTF8();
    // What this user may not give (another owner, a group it is not in) stays as created: failing
    // to give the owner, the group alone is tried.
    if (::chmod(path, info.st_mode & 07777) != 0)
        return;
    // An owner of -1 tells chown to leave the owner alone. The second result is dropped on
    // purpose, as the file is complete either way.
    if (::chown(path, info.st_uid, info.st_gid) != 0)
        (void)!::chown(path, static_cast<uid_t>(-1), info.st_gid);
#else
    juce::ignoreUnused(from, to);
#endif
}

// The rename changes the folder, not the file, so the folder needs its own sync to make the new
// name last through a crash. Errors are ignored because the file is already in place.
void syncFolder(const juce::File& folder)
{
#if !JUCE_WINDOWS
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        (void)::fsync(fd);
        ::close(fd);
    }
#else
    juce::ignoreUnused(folder);
#endif
}

} // namespace

// Held by shared_ptr in both the PendingFile and its stream, so what the stream noted is still
// there after its destruction.
struct PendingFile::Written
{
    bool streamCreated = false;
    bool streamOpen = false;
    bool failed = false;
    juce::String error;
    juce::int64 end = 0; // one past the last byte written
};

namespace
{
// Makes the first failure stick: later writes and seeks return false without touching the file.
// commit thus learns of an error even if the code writing to the stream ignored it.
class CheckedStream : public juce::OutputStream
{
public:
    CheckedStream(const juce::File& file, std::shared_ptr<PendingFile::Written> state)
        : out(file, 0), written(std::move(state))
    {
        written->streamOpen = true;
        if (!out.openedOk())
            fail();
    }

    ~CheckedStream() override { written->streamOpen = false; }

    // Nothing is held back here, and commit syncs the file once at the end.
    void flush() override {}
    juce::int64 getPosition() override { return out.getPosition(); }

    bool setPosition(juce::int64 position) override
    {
        return !written->failed && (out.setPosition(position) || fail());
    }

    bool write(const void* data, size_t numBytes) override
    {
        if (written->failed || !out.write(data, numBytes))
            return fail();
        // A writer may go back to fill in a header: after 1000 bytes, writing 4 bytes at position
        // 4 leaves the position at 8, but end must stay 1000.
        written->end = std::max(written->end, out.getPosition());
        return true;
    }

private:
    // Returns false so that callers can pass it straight on. Only the first reason is kept.
    bool fail()
    {
        if (!written->failed)
            written->error = reasonOf(out.getStatus());
        written->failed = true;
        return false;
    }

    juce::FileOutputStream out; // no buffer of its own: each write reaches the system at once
    std::shared_ptr<PendingFile::Written> written;
};
} // namespace

// A sibling lies in the same folder, so the rename in commit need not cross file systems. The
// random part keeps two writers of one destination apart: "mix.wav" may become ".mix-1f.tmp.wav".
PendingFile::PendingFile(const juce::File& destinationFile)
    : destination(destinationFile),
      // Hidden, and with the destination's extension, by which JUCE's readers know a file.
      temporary(destinationFile.getSiblingFile(
          "." + destinationFile.getFileNameWithoutExtension() + "-" +
          juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp" +
          destinationFile.getFileExtension())),
      written(std::make_shared<Written>()), slot(claimSlot(temporary))
{
}

// The slot is released last, so removeAllNow still knows the path until the file is gone.
PendingFile::~PendingFile()
{
    if (!committed)
        temporary.deleteFile();
    releaseSlot(slot);
}

juce::Result PendingFile::checkDestination(const juce::File& file, bool force)
{
    const auto folder = file.getParentDirectory();
    if (file.isDirectory())
        return juce::Result::fail(quoted(file) + " is a folder; give a file name");
    if (!folder.exists())
        return juce::Result::fail("cannot write " + quoted(file) + ": the folder " + quoted(folder) +
                                  " does not exist");
    if (!folder.isDirectory())
        return juce::Result::fail("cannot write " + quoted(file) + ": " + quoted(folder) +
                                  " is not a folder");
    if (!folder.hasWriteAccess())
        return juce::Result::fail("cannot write " + quoted(file) + ": the folder is not writable");
    // On POSIX systems a rename asks for rights on the folder, not on the replaced file, so write
    // protection has to be tested here to count.
    if (file.exists() && !force && qo::core::isReadOnly(file))
        return juce::Result::fail("cannot write " + quoted(file) +
                                  ": the file is write-protected (--force replaces it)");
    return juce::Result::ok();
}

// May be called once per PendingFile. The caller owns the stream.
std::unique_ptr<juce::OutputStream> PendingFile::createStream()
{
    jassert(!written->streamCreated);
    written->streamCreated = true;
    return std::make_unique<CheckedStream>(temporary, written);
}

juce::Result PendingFile::commit(bool writtenOk)
{
    jassert(!written->streamOpen);
    const auto fail = [this](const juce::String& reason)
    {
        temporary.deleteFile();
        return juce::Result::fail("writing " + quoted(destination) + " failed: " + reason);
    };
    // Comes first because the stream's own reason says more than "the file was not finished".
    if (written->failed)
        return fail(written->error);
    if (!writtenOk || written->streamOpen || !temporary.existsAsFile())
        return fail("the file was not finished");
    // Compares the size on disk with what the stream counted. Without a stream there is no count
    // to compare.
    if (written->streamCreated && temporary.getSize() != written->end)
        return fail("only " + juce::String(temporary.getSize()) + " of its " + juce::String(written->end) +
                    " bytes reached the disk (is it full?)");
    // Must precede the rename, or a crash could leave the destination's name on a file whose bytes
    // never arrived.
    if (auto synced = syncToDisk(temporary); synced.failed())
        return fail(synced.getErrorMessage() + " (is the disk full?)");
    // Done before the rename, so the file does not appear under its final name with other
    // permissions.
    if (destination.exists())
        takeModeAndOwner(destination, temporary);
    // One rename, which replaces the old file at once: never a moment with neither.
    std::error_code renameError;
    std::filesystem::rename(qo::core::pathOf(temporary), qo::core::pathOf(destination), renameError);
    if (renameError)
        return fail("the finished file could not be moved into place: " +
                    juce::String(renameError.message()));
    // Set only after the rename has worked; until then the destructor still deletes the temporary.
    committed = true;
    syncFolder(destination.getParentDirectory());
    return juce::Result::ok();
}

// Uses only atomics, fixed storage and a plain remove call, as a signal handler must not allocate
// or lock; POSIX lists unlink among the calls allowed there. A path already renamed or deleted
// just makes the call fail, which is ignored.
void PendingFile::removeAllNow() noexcept
{
    for (auto& s : slots)
        if (s.ready.load(std::memory_order_acquire))
#if JUCE_WINDOWS
            (void)std::remove(s.path);
#else
            (void)::unlink(s.path);
#endif
}

} // namespace qo::tools
