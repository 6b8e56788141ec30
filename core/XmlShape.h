#pragma once

#include <juce_core/juce_core.h>

namespace qo::core
{

// Whether `text` is a plain XML document: an optional declaration, then one root element with
// properly nested and closed child elements, quoted attributes, text, comments and CDATA, and
// no more than `maxDepth` levels. Document types, entity declarations and processing
// instructions inside the document are refused. Checked in one pass without building anything,
// because JUCE's XML parser can hang, recurse until the stack runs out or expand entities on
// damaged or hostile files; only text that passes is handed to it.
bool isPlainXmlDocument(const juce::String& text, int maxDepth);

} // namespace qo::core
