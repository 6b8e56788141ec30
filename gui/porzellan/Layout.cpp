/*
 * Turns a panel's JSON text into a Layout, then answers lookups by name and coordinate conversions
 * on it. Parsing first scans the raw text for limits, then hands it to the JUCE parser, then
 * passes the branches of the tree to readItem, readWindow and readKnob. These rest on small read
 * helpers that give a default for an entry of the wrong type, so one bad entry leaves its
 * neighbours intact. The result stays in design coordinates until toBase or uniformScale converts
 * them. A lookup that fails gives a fallback or null and records the name in missing.
 */
#include "gui/porzellan/Layout.h"

#include "core/NumberText.h"

namespace qo::gui::porzellan
{

namespace
{
// Booleans and numeric strings do not count, although juce::var would convert them, so "12" in
// quotes falls back to the default.
bool isNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

juce::var property(const juce::var& object, const char* name)
{
    return object.getProperty(juce::Identifier(name), juce::var());
}

// Anything but an array is visited zero times, so callers need no check of their own.
template <typename Visit> void forEachElement(const juce::var& array, Visit visit)
{
    if (const auto* elements = array.getArray())
        for (const auto& element : *elements)
            visit(element);
}

// Accepts RRGGBB or AARRGGBB, with or without leading '#'. out is written only on success.
bool parseColourText(const juce::String& text, juce::Colour& out)
{
    auto digits = text.trim();
    while (digits.startsWithChar('#'))
        digits = digits.substring(1);
    if ((digits.length() != 6 && digits.length() != 8) || !digits.containsOnly("0123456789abcdefABCDEF"))
        return false;
    // The check above leaves at most eight hex digits, so the 64-bit value fits the 32-bit colour.
    auto argb = (juce::uint32)digits.getHexValue64();
    // Six digits carry no alpha, and without this the colour would be fully transparent: "#1A2B3C"
    // becomes 0xFF1A2B3C.
    if (digits.length() == 6)
        argb += 0xFF000000u;
    out = juce::Colour(argb);
    return true;
}
// JUCE's JSON parser recurses once per nesting level, so a document nested some ten thousand deep
// overflows the stack; the layout is four levels deep. And it gathers the digits of a number in a
// 64-bit integer, which overflows past 18 digits, and an exponent's digits in an int; the layout's
// numbers are short. Nesting and digits are checked outside strings, without parsing; an overlong
// exponent anywhere refuses the document.
constexpr int maxNesting = 64;
constexpr int maxDigits = 18;

// Returns the reason for refusing the text, or null when it may go to the parser. It must run
// before juce::JSON::parse, since an overflow there could not be reported as a parse error.
const char* parserLimitExceeded(const juce::String& text)
{
    int depth = 0;
    int digits = 0;
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Counts a run of digits; any other character, or being inside a string, resets it. A run
        // of 18 passes and the 19th digit is refused.
        digits = !inString && juce::CharacterFunctions::isDigit(c) ? digits + 1 : 0;
        if (digits > maxDigits)
            return "number too long";
        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets to the depth count.
            if (c == '\\' && !p.isEmpty())
                ++p;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > maxNesting)
            return "nested too deeply";
        else if (c == ']' || c == '}')
            --depth;
    }
    // Any difference means that boundExponents had an exponent to change, and the text is refused
    // rather than parsed with an altered number.
    if (qo::core::boundExponents(text) != text)
        return "number too long";
    return nullptr;
}

} // namespace

// Walks one property per dot, so "pointer.r0" reads r0 inside pointer. A missing step or a step
// into a non-object ends in a void var, which the read helpers turn into their defaults.
juce::var readPath(const juce::var& object, const juce::String& dottedPath)
{
    juce::var current = object;
    for (const auto& step : juce::StringArray::fromTokens(dottedPath, ".", ""))
    {
        if (!current.isObject() || step.isEmpty())
            return {};
        current = current.getProperty(juce::Identifier(step), juce::var());
    }
    return current;
}

bool isNumberArray(const juce::var& value, int count)
{
    const auto* array = value.getArray();
    if (array == nullptr || array->size() != count)
        return false;
    for (const auto& element : *array)
        if (!isNumber(element))
            return false;
    return true;
}

float readNumber(const juce::var& value, float fallback)
{
    return isNumber(value) ? (float)(double)value : fallback;
}

juce::String readString(const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

// The document stores two corners, not a size: [10, 20, 110, 60] becomes x 10, y 20, width 100,
// height 40. Anything but four numbers gives an empty rectangle at the origin.
juce::Rectangle<float> readRect(const juce::var& value)
{
    if (!isNumberArray(value, 4))
        return {};
    const auto x0 = (float)(double)value[0], y0 = (float)(double)value[1];
    // Corners as written: a reversed pair keeps its negative size.
    return {x0, y0, (float)(double)value[2] - x0, (float)(double)value[3] - y0};
}

juce::Point<float> readPoint(const juce::var& value)
{
    if (!isNumberArray(value, 2))
        return {};
    return {(float)(double)value[0], (float)(double)value[1]};
}

Layout::Item Layout::readItem(const juce::var& e, const juce::String& defaultId)
{
    Item item;
    item.id = readString(property(e, "id"));
    if (item.id.isEmpty())
        item.id = defaultId;
    item.kind = readString(property(e, "kind"));
    item.text = readString(property(e, "text"));
    item.word = readString(property(e, "word"));
    item.font = readString(property(e, "font"));
    item.color = readString(property(e, "color"));
    item.box = readRect(property(e, "box"));
    item.hit = readRect(property(e, "hit"));
    item.stateBox = readRect(property(e, "state_box"));
    item.center = readPoint(property(e, "center"));
    item.textCenter = readPoint(property(e, "text_center"));
    item.r = readNumber(property(e, "r"), 0.0f);
    item.radius = readNumber(property(e, "radius"), 0.0f);
    item.maxTextW = readNumber(property(e, "max_text_w"), 0.0f);
    // readRect gives the same empty rectangle for an absent box and for one of four zeros; this
    // flag tells them apart.
    item.hasStateBox = isNumberArray(property(e, "state_box"), 4);
    item.json = e;
    return item;
}

Layout::Window Layout::readWindow(const juce::var& e)
{
    Window w;
    w.id = readString(property(e, "id"));
    w.box = readRect(property(e, "box"));
    w.plot = readRect(property(e, "plot"));
    w.radius = readNumber(property(e, "radius"), 0.0f);
    w.json = e;
    return w;
}

// Some defaults derive from sizes read earlier, so capD and dishD must be read first. With cap_d
// 40 and nothing else given, the arc radius is 20 + 11 = 31 and the pointer runs from 4 to 16.4.
Layout::KnobSpec Layout::readKnob(const juce::var& e)
{
    KnobSpec k;
    k.id = readString(property(e, "id"));
    k.center = readPoint(property(e, "center"));
    k.labelCenter = readPoint(property(e, "label_center"));
    k.valueCenter = readPoint(property(e, "value_center"));
    k.capD = readNumber(property(e, "cap_d"), 0.0f);
    k.dishD = readNumber(property(e, "dish_d"), 0.0f);
    k.arcR = readNumber(property(e, "arc_r"), k.capD * 0.5f + 11.0f);
    k.arcW = readNumber(property(e, "arc_w"), 2.8f);
    k.trackW = readNumber(property(e, "track_w"), 3.2f);
    k.hitR = readNumber(property(e, "hit_r"), k.dishD * 0.5f);
    const auto angles = property(e, "angles");
    // Without two numbers, the start and end angles keep the defaults of the struct.
    if (isNumberArray(angles, 2))
    {
        k.startAngle = (float)(double)angles[0];
        k.endAngle = (float)(double)angles[1];
    }
    k.bipolar = (bool)property(e, "bipolar");
    k.haloBlur = readNumber(readPath(e, "arc_halo.blur"), 1.1f);
    k.haloAlpha = readNumber(readPath(e, "arc_halo.alpha"), 0.22f);
    k.pointerR0 = readNumber(readPath(e, "pointer.r0"), k.capD * 0.1f);
    k.pointerR1 = readNumber(readPath(e, "pointer.r1"), k.capD * 0.41f);
    k.pointerW = readNumber(readPath(e, "pointer.w"), 2.4f);
    k.outlineW = readNumber(readPath(e, "pointer.outline_w"), 3.6f);
    k.outlineAlpha = readNumber(readPath(e, "pointer.outline_alpha"), 0.22f);
    const auto offset = readPath(e, "pointer.shadow_offset");
    // Checked here because readPoint would replace the default offset with (0, 0).
    if (isNumberArray(offset, 2))
        k.shadowOffset = readPoint(offset);
    k.shadowBlur = readNumber(readPath(e, "pointer.shadow_blur"), 0.6f);
    k.shadowAlpha = readNumber(readPath(e, "pointer.shadow_alpha"), 0.3f);
    k.json = e;
    return k;
}

// On a refused or unparsable text the Layout returned holds only defaults. A missing design or
// base size is also reported through error, but the Layout then still carries everything that was
// read.
Layout Layout::parse(const juce::String& text, juce::String* error)
{
    Layout layout;
    const auto setError = [error](const juce::String& message)
    {
        if (error != nullptr)
            *error = message;
    };

    if (const auto* limit = parserLimitExceeded(text))
    {
        setError(limit);
        return layout;
    }
    juce::var root;
    const auto result = juce::JSON::parse(text, root);
    if (result.failed())
    {
        setError(result.getErrorMessage());
        return layout;
    }
    // juce::var reports an array as an object too, so the second test is what rejects a document
    // such as [1, 2].
    if (!root.isObject() || root.isArray())
    {
        setError("not a JSON object");
        return layout;
    }

    layout.json = root;
    layout.plugin = readString(property(root, "plugin"));
    layout.design = readPoint(property(root, "design"));
    layout.base = readPoint(property(root, "base"));
    layout.seamY = readNumber(property(root, "seam_y"), 0.0f);

    const auto header = property(root, "header");
    // Each header item takes its key as id when the document gives none, so it has an id even if
    // the whole header is absent.
    for (auto [item, key] : {std::pair{&layout.preset, "preset"},
                             {&layout.prev, "prev"},
                             {&layout.next, "next"},
                             {&layout.a, "a"},
                             {&layout.b, "b"},
                             {&layout.undo, "undo"},
                             {&layout.redo, "redo"},
                             {&layout.help, "help"},
                             {&layout.settings, "settings"}})
        *item = readItem(property(header, key), key);

    const auto footer = property(root, "footer");
    layout.power = readItem(property(footer, "power"), "power");
    // Overrides any id the document gives; the header items, by contrast, keep theirs.
    layout.power.id = "power";

    forEachElement(property(footer, "items"),
                   [&](const juce::var& e) { layout.footerItems.push_back(readItem(e, {})); });
    forEachElement(property(root, "windows"),
                   [&](const juce::var& e) { layout.windows.push_back(readWindow(e)); });
    forEachElement(property(root, "knobs"), [&](const juce::var& e) { layout.knobs.push_back(readKnob(e)); });
    forEachElement(property(root, "switches"),
                   [&](const juce::var& e) { layout.switches.push_back(readItem(e, {})); });

    if (auto* fonts = property(root, "fonts").getDynamicObject())
        for (const auto& entry : fonts->getProperties())
        {
            // A font entry that is not an object is left out altogether, so font() reports it as
            // missing instead of returning a spec made of defaults.
            if (!entry.value.isObject() || entry.value.isArray())
                continue;
            FontSpec spec;
            spec.file = readString(property(entry.value, "file"));
            spec.family = readString(property(entry.value, "family"));
            const auto weight = property(entry.value, "weight");
            // Font weights run from 1 to 1000; a larger number would not even fit an int.
            spec.weight = isNumber(weight) ? (int)juce::jlimit(1.0, 1000.0, (double)weight) : 400;
            spec.px = readNumber(property(entry.value, "px"), 12.0f);
            layout.fonts[entry.name.toString()] = spec;
        }

    if (auto* colours = property(root, "colors").getDynamicObject())
        for (const auto& entry : colours->getProperties())
        {
            juce::Colour c;
            // toString also turns an unquoted number into text, so 123456 is read as the digits of
            // a colour. Entries that do not parse are left out, and colour() then reports them.
            if (parseColourText(entry.value.toString(), c))
                layout.colours[entry.name.toString()] = c;
        }

    if (!(layout.design.x > 0 && layout.design.y > 0 && layout.base.x > 0 && layout.base.y > 0))
        setError("design or base size missing");
    return layout;
}

// Callable from the const lookups because missing is mutable. Repeats are dropped, so a lookup
// that fails on every paint does not make the list grow.
void Layout::noteMissing(const juce::String& what) const
{
    missing.addIfNotAlreadyThere(what);
}

// The first window with the id wins. The pointer refers into the windows vector, so it holds only
// while the Layout lives and that vector is unchanged. Null means not found.
const Layout::Window* Layout::findWindow(const juce::String& id) const
{
    for (const auto& w : windows)
        if (w.id == id)
            return &w;
    noteMissing("window " + id);
    return nullptr;
}

juce::Colour Layout::colour(const juce::String& name) const
{
    if (const auto it = colours.find(name); it != colours.end())
        return it->second;
    noteMissing("color " + name);
    // Opaque magenta, so a missing colour shows up on the panel.
    return juce::Colour(0xFFFF00FFu);
}

Layout::FontSpec Layout::font(const juce::String& name) const
{
    if (const auto it = fonts.find(name); it != fonts.end())
        return it->second;
    noteMissing("font " + name);
    return {};
}

// Base units per design unit on each axis: a design width of 1000 on a base of 500 gives 0.5. An
// incomplete pair of sizes gives 1, which also avoids dividing by zero.
juce::Point<float> Layout::factors() const
{
    if (design.x > 0 && design.y > 0 && base.x > 0 && base.y > 0)
        return {base.x / design.x, base.y / design.y};
    return {1.0f, 1.0f};
}

float Layout::uniformScale() const
{
    const auto f = factors();
    return (f.x + f.y) * 0.5f;
}

juce::Point<float> Layout::toBase(juce::Point<float> p) const
{
    const auto f = factors();
    return {p.x * f.x, p.y * f.y};
}

juce::Rectangle<float> Layout::toBase(juce::Rectangle<float> r) const
{
    const auto f = factors();
    const auto x = r.getX() * f.x, y = r.getY() * f.y;
    // The far edges are converted first and the size is their distance from the near ones, so two
    // rectangles that share an edge in the design still meet after conversion, up to float
    // rounding.
    return {x, y, (r.getX() + r.getWidth()) * f.x - x, (r.getY() + r.getHeight()) * f.y - y};
}

} // namespace qo::gui::porzellan
