/*
 * Checks the shape of an XML text with one pointer that only moves forward. The document loop
 * looks at the next characters, picks the kind of markup and lets a helper consume it, while a
 * stack of names tracks the open elements. A helper that fails leaves the pointer where it
 * stopped, so any false has to end the whole scan. The text passes when its end is reached with a
 * root seen and nothing open.
 */
#include "core/XmlShape.h"

#include <cstring>
#include <vector>

namespace qo::core
{

namespace
{

class Scanner
{
public:
    // Points into the caller's string without copying it, so the string must outlive the scanner.
    explicit Scanner(const juce::String& text) : p(text.getCharPointer()) {}

    bool document(int maxDepth)
    {
        skipSpace();
        if (startsWith("<?xml") && !skipPast("?>"))
            return false;

        // Elements still waiting for their end tag, innermost last. Keeping them here instead of
        // recursing means nesting uses no call stack.
        std::vector<juce::String> open;
        bool rootSeen = false;
        for (;;)
        {
            // Without rootSeen, an empty text or one with only comments would pass.
            if (p.isEmpty())
                return rootSeen && open.empty();

            if (*p != '<')
            {
                // Outside the root only white space may stand; inside, any text but raw markup.
                if (open.empty() && !juce::CharacterFunctions::isWhitespace(*p))
                    return false;
                if (!character())
                    return false;
                continue;
            }

            if (startsWith("<!--"))
            {
                if (!skipPast("-->"))
                    return false;
            }
            else if (startsWith("<![CDATA["))
            {
                if (open.empty() || !skipPast("]]>"))
                    return false;
            }
            else if (p[1] == '/')
            {
                p += 2;
                const auto name = identifier();
                skipSpace();
                // The empty test must come before back(). In "<a><b></a>" the innermost name is b,
                // so the end tag is refused.
                if (name.isEmpty() || open.empty() || open.back() != name || *p != '>')
                    return false;
                ++p;
                open.pop_back();
            }
            else
            {
                ++p;
                // Tested before the push: with maxDepth 2, "<a><b/></a>" passes, but a child of b
                // meets two open elements and fails, even a self-closed one.
                if ((open.empty() && rootSeen) || static_cast<int>(open.size()) >= maxDepth)
                    return false;
                // Document types and processing instructions end up here too and are refused,
                // since neither "!" nor "?" can start a name.
                const auto name = identifier();
                bool closed = false;
                if (name.isEmpty() || !attributes(closed))
                    return false;
                rootSeen = true;
                if (!closed)
                    open.push_back(name);
            }
        }
    }

private:
    bool startsWith(const char* prefix) const
    {
        return juce::CharacterFunctions::compareUpTo(p, juce::CharPointer_ASCII(prefix),
                                                     static_cast<int>(std::strlen(prefix))) == 0;
    }

    bool skipPast(const char* terminator)
    {
        const int at = p.indexOf(juce::CharPointer_ASCII(terminator));
        if (at < 0)
            return false;
        // indexOf counts characters and the pointer advances by characters, so text beyond ASCII
        // is stepped over correctly.
        p += at + static_cast<int>(std::strlen(terminator));
        return true;
    }

    void skipSpace()
    {
        while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p))
            ++p;
    }

    static bool isNameStart(juce::juce_wchar c)
    {
        // Anything beyond ASCII counts as a letter here, which is looser than the XML standard.
        return juce::CharacterFunctions::isLetter(c) || c == '_' || c == ':' || c > 127;
    }

    static bool isNameChar(juce::juce_wchar c)
    {
        return isNameStart(c) || juce::CharacterFunctions::isDigit(c) || c == '-' || c == '.';
    }

    juce::String identifier()
    {
        const auto start = p;
        // An empty result means no name stands here; callers treat it as failure.
        if (p.isEmpty() || !isNameStart(*p))
            return {};
        while (!p.isEmpty() && isNameChar(*p))
            ++p;
        return juce::String(start, p);
    }

    // "&name;" or "&#digits;" / "&#xhex;", short.
    bool entity()
    {
        ++p;
        // In "&amp;" the semicolon is met at length 3. "&;" fails at length 0, and more than 11
        // characters before the semicolon fail too. The name itself is not looked up.
        for (int length = 0; length < 12 && !p.isEmpty(); ++length, ++p)
        {
            if (*p == ';')
            {
                ++p;
                return length > 0;
            }
            if (!juce::CharacterFunctions::isLetterOrDigit(*p) && *p != '#')
                return false;
        }
        return false;
    }

    // One character of text or of an attribute's value: an entity whole, anything else as it is.
    bool character()
    {
        // Callers make sure the text has not ended, or the step below would pass the terminator.
        if (*p == '&')
            return entity();
        ++p;
        return true;
    }

    // The rest of a start tag after its name, up to ">" or "/>".
    bool attributes(bool& closed)
    {
        for (;;)
        {
            // Noted before the space is skipped, because an attribute needs space in front of it:
            // <a b="1"c="2"> fails at c.
            const bool spaced = !p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p);
            skipSpace();
            if (*p == '>')
            {
                ++p;
                return true;
            }
            if (*p == '/')
            {
                ++p;
                if (*p != '>')
                    return false;
                ++p;
                closed = true;
                return true;
            }
            // A tag cut off by the end of the text also stops here, as no name can be read.
            if (!spaced || identifier().isEmpty())
                return false;
            skipSpace();
            if (*p != '=')
                return false;
            ++p;
            skipSpace();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            // Only the opening kind of quote ends the value, so "it's" is one value.
            while (!p.isEmpty() && *p != quote)
            {
                if (*p == '<')
                    return false;
                if (!character())
                    return false;
            }
            if (p.isEmpty())
                return false;
            ++p;
        }
    }

    juce::CharPointer_UTF8 p;
};

} // namespace

bool isPlainXmlDocument(const juce::String& text, int maxDepth)
{
    return Scanner(text).document(maxDepth);
}

} // namespace qo::core
