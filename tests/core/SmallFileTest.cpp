/*
 * Puts one kind of directory entry after another at the same temporary path and compares what
 * readSmallFile gives for each, under a cap of 16 bytes, with the row's expected result. Each row
 * carries a function that creates its entry, run just before the read. The path is cleared between
 * rows, so no row sees the entry before it.
 */
#include "core/SmallFile.h"
#include "helpers/Deadline.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

// Only a regular file within the cap is read; everything else gives nothing, without blocking.
TEST(SmallFile, ReadsOnlyRegularFilesWithinTheCap)
{
    const auto folder = fs::path(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                     .getChildFile("qo-small-file")
                                     .getFullPathName()
                                     .toStdString());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The returned function holds its own copy of the content, because it runs later, in the loop.
    // Binary mode keeps "\n" one byte everywhere, so sizes against the cap are exact.
    const auto text = [](const std::string& content)
    { return [content](const fs::path& p) { std::ofstream(p, std::ios::binary) << content; }; };
    struct Case
    {
        const char* kind;
        std::function<void(const fs::path&)> make;
        // nullopt means refused, while an empty string means a file of zero bytes was read.
        std::optional<juce::String> expected;
    };
    const Case cases[]
    {
        {"text", text("tr\n"), juce::String("tr\n")}, {"empty", text(""), juce::String()},
            {"exactly the cap", text(std::string(16, 'x')), juce::String(std::string(16, 'x'))},
            {"one byte over", text(std::string(17, 'x')), std::nullopt},
            {"missing", [](const fs::path&) {}, std::nullopt},
            {"folder", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt},
#if !defined(_WIN32) // FIFOs, devices and links are not for every user there
            {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, std::nullopt},
            {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
             std::nullopt},
            {"link to a text",
             [&](const fs::path& p)
             {
                 text("de")(folder / "target");
                 fs::create_symlink(folder / "target", p);
             },
             juce::String("de")},
#endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const auto path = folder / "settings.txt";
        // Also removes the folder row's directory; a link goes without its target.
        fs::remove_all(path);
        c.make(path);
        // Opening a FIFO without a writer can block, and /dev/zero never ends.
        const qo::test::Deadline deadline(std::chrono::seconds(20), std::string("reading a ") + c.kind);
        EXPECT_EQ(qo::core::readSmallFile(juce::File(path.string()), 16), c.expected);
    }
    fs::remove_all(folder);
}
