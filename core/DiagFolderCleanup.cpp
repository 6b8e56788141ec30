/*
 * Recovers a process id from a file's name and decides by it what may be deleted. prune gathers
 * regular files whose names carry an id, newest first, counts those of running processes, then
 * lets the rest fill the remaining room and deletes what does not fit. A name yielding 0 leaves
 * its file uncounted and untouched.
 */
#include "core/DiagFolderCleanup.h"

#include "core/SmallFile.h"

#include <algorithm>
#include <vector>

namespace qo::core
{

namespace
{
unsigned long decimal(const juce::String& text)
{
    // Ten digits are enough for the largest 32-bit id, 4294967295, and too few to overflow the
    // 64-bit conversion.
    if (text.isEmpty() || text.length() > 10 || !text.containsOnly("0123456789"))
        return 0;
    const auto value = text.getLargeIntValue();
    return value > 0 && value <= 0xFFFFFFFFLL ? static_cast<unsigned long>(value) : 0;
}
} // namespace

unsigned long DiagFolderCleanup::processIdOf(const juce::String& fileName)
{
    if (fileName.endsWith(".log"))
    {
        const auto stem = fileName.dropLastCharacters(4);
        const int dash = stem.lastIndexOfChar('-');
        return dash > 0 ? decimal(stem.substring(dash + 1)) : 0;
    }
    if (fileName.startsWith("freeze-") && fileName.endsWith(".dmp"))
    {
        const auto stem = fileName.dropLastCharacters(4);
        const int tickDash = stem.lastIndexOfChar('-');
        if (tickDash <= 0 || decimal(stem.substring(tickDash + 1)) == 0)
            return 0;
        const auto rest = stem.substring(0, tickDash);
        const int idDash = rest.lastIndexOfChar('-');
        // The dash at index 6 belongs to "freeze-" itself, so the id needs a later one.
        // "freeze-A-B-4711-90000.dmp" first loses the tick 90000 and then gives 4711, dashes in
        // the plug-in's name notwithstanding.
        return idDash > 6 ? decimal(rest.substring(idDash + 1)) : 0;
    }
    return 0;
}

int DiagFolderCleanup::prune(const juce::File& folder, const IsRunning& isRunning)
{
    struct Entry
    {
        juce::File file;
        juce::Time modified;
        std::int64_t bytes;
        unsigned long processId;
    };
    std::vector<Entry> entries;
    for (const auto& found : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
    {
        const auto& file = found.getFile();
        const auto id = processIdOf(file.getFileName());
        if (id != 0 && isRegularFile(file))
            entries.push_back({file, found.getModificationTime(), found.getFileSize(), id});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.modified > b.modified; });

    // Files of running processes stay whatever their age, so they take their place first.
    int kept = 0, removed = 0;
    std::int64_t keptBytes = 0;
    std::vector<const Entry*> others;
    for (const auto& entry : entries)
        if (isRunning(entry.processId))
        {
            ++kept;
            keptBytes += entry.bytes;
        }
        else
            others.push_back(&entry);

    bool full = false;
    for (const auto* entry : others)
    {
        // Once one file does not fit, full stays set and the older ones go too, even a small one
        // that would still fit.
        full = full || kept + 1 > maxFiles || keptBytes + entry->bytes > maxBytes;
        if (!full)
        {
            ++kept;
            keptBytes += entry->bytes;
        }
        else if (entry->file.deleteFile())
            ++removed;
    }
    return removed;
}

} // namespace qo::core
