/*
 * Vets a block of bytes before JUCE turns it into a value tree. Walker moves one pointer forward
 * through the block: tree reads a name, its properties and its children, calling itself for each
 * child, and the first failure ends the walk without moving the pointer back, so a Walker serves
 * one check. readTreeBlock walks first, lets JUCE parse second, compares the rewritten bytes third
 * and drops unusable children last.
 */
#include "core/TreeBlockCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qo::core
{

namespace
{

// The markers JUCE writes before each property value.
enum Marker : std::uint8_t
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8,
    undefinedMarker = 9
};

class Walker
{
public:
    Walker(const void* data, std::size_t size, int depthLimit)
        : p(static_cast<const std::uint8_t*>(data)), end(p + size), maxDepth(depthLimit)
    {
    }

    bool wholeTree() { return tree(0) && p == end; }

private:
    std::size_t left() const { return static_cast<std::size_t>(end - p); }

    bool skip(std::size_t n)
    {
        // Compares with the bytes left instead of advancing first, so p never passes end.
        if (left() < n)
            return false;
        p += n;
        return true;
    }

    // A zero-terminated text, not empty where JUCE needs a name.
    bool text()
    {
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(p, 0, left()));
        if (zero == nullptr || zero == p)
            return false;
        p = zero + 1;
        return true;
    }

    // JUCE's compressed integer: a byte with the length (and the sign in its top bit), then up to
    // four little-endian bytes. Counts and lengths are never negative.
    bool count(std::size_t& n)
    {
        if (left() == 0)
            return false;
        const std::uint8_t head = *p++;
        const int bytes = head & 0x7f;
        // For example, 02 2C 01 gives 0x012C = 300, and a lone 00 gives 0.
        if ((head & 0x80) != 0 || bytes > 4 || left() < static_cast<std::size_t>(bytes))
            return false;
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        p += bytes;
        // JUCE holds these numbers in an int, where a larger value would turn negative.
        if (value > 0x7fffffffu)
            return false;
        n = value;
        return true;
    }

    bool value(int depth)
    {
        std::size_t length = 0;
        if (!count(length) || length > left())
            return false;
        // A length of 0 is a void value, which has no marker byte.
        if (length == 0)
            return true;
        // The length includes the marker: an int has length 5, one marker and four bytes. A double
        // marker with length 5 skips 8 bytes and misses this stop.
        const auto* stop = p + length;
        const std::uint8_t marker = *p++;
        bool ok = false;
        switch (marker)
        {
        case intMarker:
            ok = skip(4);
            break;
        case int64Marker:
        case doubleMarker:
            ok = skip(8);
            break;
        case trueMarker:
        case falseMarker:
        case undefinedMarker:
            ok = true;
            break;
        case stringMarker:
        case binaryMarker:
            ok = skip(length - 1);
            break;
        case arrayMarker:
        {
            std::size_t items = 0;
            // Each item takes at least its own length byte, so more items than bytes left cannot
            // be genuine. Arrays share the depth budget of the tree they sit in.
            ok = depth < maxDepth && count(items) && items <= left();
            for (std::size_t i = 0; ok && i < items; ++i)
                ok = value(depth + 1);
            break;
        }
        default:
            break;
        }
        // Every value fills exactly the length written before it.
        return ok && p == stop;
    }

    bool tree(int depth)
    {
        // The root is at depth 0, so a maxDepth of 8 allows eight generations below it.
        if (depth > maxDepth || !text())
            return false;
        std::size_t properties = 0;
        if (!count(properties) || properties > left())
            return false;
        for (std::size_t i = 0; i < properties; ++i)
            if (!text() || !value(depth))
                return false;
        std::size_t children = 0;
        if (!count(children) || children > left())
            return false;
        for (std::size_t i = 0; i < children; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

    // Must stay declared before end, whose initialiser adds the size to it.
    const std::uint8_t* p;
    const std::uint8_t* const end;
    const int maxDepth;
};

} // namespace

bool isWellFormedTreeBlock(const void* data, std::size_t size, int maxDepth)
{
    return data != nullptr && Walker(data, size, maxDepth).wholeTree();
}

juce::ValueTree readTreeBlock(const void* data, std::size_t size)
{
    if (!isWellFormedTreeBlock(data, size))
        return {};
    // Reached only by blocks that passed the walk, so the counts JUCE loops over are bounded by
    // the block's size.
    auto tree = juce::ValueTree::readFromData(data, size);
    juce::MemoryOutputStream check;
    tree.writeToStream(check);
    // The sizes are compared first, so memcmp stays within both buffers.
    if (!tree.isValid() || check.getDataSize() != size || std::memcmp(check.getData(), data, size) != 0)
        return {};
    // Runs after the comparison, because a tree with children removed no longer matches its bytes.
    // Counting down keeps the remaining indexes right after a removal. Only the root's direct
    // children are looked at.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (const auto& id = tree.getChild(i).getProperty("id"); id.isDouble() && std::isnan(double(id)))
            tree.removeChild(i, nullptr);
    return tree;
}

} // namespace qo::core
