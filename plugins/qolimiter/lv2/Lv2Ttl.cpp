/*
 * Builds the Turtle text that tells an LV2 host what the bundle holds, and writes it to three
 * files. The small helpers turn values into Turtle terms, the port and group builders assemble
 * those into lists, and the plug-in builder joins the lists into one complete subject for the
 * stereo or the mono variant. Ranges, defaults and names of the parameter ports are read from the
 * live processor, and port indices from the tables the wrapper also uses. Nothing is kept between
 * calls, but the files refer to each other by URI, so they must be produced from the same
 * identity.
 */
#include "plugins/qolimiter/lv2/Lv2Ttl.h"

#include "plugins/qolimiter/FactoryPresets.h"
#include "plugins/qolimiter/lv2/Lv2Ports.h"

#include <charconv>

namespace qo::plugins::qolimiter::lv2
{

namespace
{

// Each of the three files is parsed on its own, so each starts with this whole block. A prefix
// used in any statement below must be declared here, or that file no longer parses.
const char* const prefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle decimal: the shortest text that reads back as the same float, always with a point.
juce::String number(float value)
{
    char text[32]{};
    // to_chars writes no terminator, so the length comes from the returned end pointer. It also
    // ignores the locale, so the decimal separator is a point everywhere.
    const auto end = std::to_chars(text, text + sizeof(text) - 1, value).ptr;
    juce::String result(text, static_cast<size_t>(end - text));
    // 60 comes out as "60" and becomes "60.0". Text that already has a point or an exponent, such
    // as "1e-05", is left alone, because a suffix after the exponent would be malformed.
    return result.containsAnyOf(".e") ? result : result + ".0";
}

// Backslashes are doubled before quotes are escaped. In the other order, the backslash put before
// a quote would itself be doubled and the quote would end the literal early.
juce::String quoted(const juce::String& text)
{
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// The text goes in unescaped, so it must already be a valid URI. A bare file name works too: it is
// a relative reference, resolved against the bundle.
juce::String uri(const juce::String& text)
{
    return "<" + text + ">";
}

// The result starts with its own separator, so it can be appended to a port's statements; a port
// without a unit gets an empty string and no stray separator.
juce::String unitOf(Unit unit)
{
    switch (unit)
    {
    case Unit::db:
        return " ;\n        units:unit units:db";
    case Unit::ms:
        return " ;\n        units:unit units:ms";
    case Unit::none:
        break;
    }
    return {};
}

struct PortText
{
    juce::String kinds;
    std::uint32_t index;
    juce::String symbol;
    juce::String name;
    juce::String rest; // further statements, each starting with " ;\n"
};

// One port as an anonymous node. It ends without a separator: callers join the nodes with commas,
// and a trailing one would break the list.
juce::String port(const PortText& p)
{
    return "    [\n        a " + p.kinds + " ;\n        lv2:index " + juce::String(p.index) +
           " ;\n        lv2:symbol " + quoted(p.symbol) + " ;\n        lv2:name " + quoted(p.name) + p.rest +
           "\n    ]";
}

juce::String range(float minimum, float maximum, float defaultValue)
{
    return " ;\n        lv2:default " + number(defaultValue) + " ;\n        lv2:minimum " + number(minimum) +
           " ;\n        lv2:maximum " + number(maximum);
}

juce::StringArray controlPorts(Processor& processor)
{
    auto& apvts = processor.getStateManager().getApvts();
    juce::StringArray ports;
    for (const auto& p : parameterPorts)
    {
        const auto* parameter = apvts.getParameter(p.parameterId);
        const auto& r = parameter->getNormalisableRange();
        // The range is in plain units while the parameter stores its default normalised from 0 to
        // 1, so the default is converted back before the three are written together.
        juce::String rest = range(r.start, r.end, parameter->convertFrom0to1(parameter->getDefaultValue()));
        if (parameter->isBoolean())
            rest << " ;\n        lv2:portProperty lv2:toggled";
        else if (r.skew != 1.0f)
            rest << " ;\n        lv2:portProperty pprops:logarithmic"; // hosts scale it like the knob
        rest << unitOf(p.unit);
        // The parameter id doubles as the port symbol. Presets address their values by that same
        // id, so a different symbol here would leave them pointing at no port.
        ports.add(
            port({"lv2:InputPort , lv2:ControlPort", p.index, p.parameterId, parameter->getName(64), rest}));
    }
    // Written by hand because its sense is opposite to the parameter behind it: the default 1
    // means processing, which the wrapper turns into a bypass value of 0.
    ports.add(port({"lv2:InputPort , lv2:ControlPort", enabled, "enabled", "Enabled",
                    range(0.0f, 1.0f, 1.0f) + " ;\n        lv2:designation lv2:enabled ;\n"
                                              "        lv2:portProperty lv2:toggled"}));
    ports.add(
        port({"lv2:OutputPort , lv2:ControlPort", latency, "latency", "Latency",
              range(0.0f, 4096.0f, 0.0f) + " ;\n        lv2:designation lv2:latency ;\n"
                                           "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
                                           "        units:unit units:frame"}));
    // The wrapper clamps each meter to this same table, so written values stay inside the declared
    // range. The minimum serves as the default, as the resting reading.
    for (const auto& m : meterPorts)
        ports.add(port({"lv2:OutputPort , lv2:ControlPort", m.index, m.symbol, m.name,
                        range(m.minimum, m.maximum, m.minimum) + unitOf(Unit::db)}));
    return ports;
}

// The audio ports in a mono or stereo group each way, so hosts know which channel is which.
struct AudioGroups
{
    juce::String input, output;
};

AudioGroups audioGroups(const juce::String& pluginUri, int numChannels)
{
    // A URI can hold only one fragment, so the mono plug-in's "#mono" is cut off first: its groups
    // end in "#mono-in" and "#mono-out", the stereo ones in "#in" and "#out". This relies on the
    // identity's URI having no "#" of its own.
    const juce::String base =
        numChannels == 1 ? pluginUri.upToFirstOccurrenceOf("#", false, false) + "#mono-" : pluginUri + "#";
    return {base + "in", base + "out"};
}

juce::StringArray audioPorts(int numChannels, const AudioGroups& groups)
{
    // Both tables are indexed by channel count minus one, then by channel, so only one or two
    // channels are valid. The empty second mono entries are never reached.
    const char* const designations[2][2]{{"pg:center", ""}, {"pg:left", "pg:right"}};
    const char* const suffixes[2][2]{{"", ""}, {" L", " R"}};
    juce::StringArray ports;
    for (const bool input : {true, false})
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const juce::String name = juce::String(input ? "In" : "Out") + suffixes[numChannels - 1][ch];
            const auto index = input ? audioInputPort(ch) : audioOutputPort(numChannels, ch);
            // Symbols may not contain spaces, so "In L" becomes "in_l". With nine control ports,
            // the stereo inputs get indices 9 and 10 and the outputs 11 and 12; mono uses 9 and
            // 10.
            ports.add(port({input ? "lv2:InputPort , lv2:AudioPort" : "lv2:OutputPort , lv2:AudioPort", index,
                            name.toLowerCase().replaceCharacter(' ', '_'), name,
                            " ;\n        pg:group " + uri(input ? groups.input : groups.output) +
                                " ;\n        lv2:designation " + designations[numChannels - 1][ch]}));
        }
    return ports;
}

juce::String groupDefinitions(int numChannels, const AudioGroups& groups)
{
    const juce::String kind = numChannels == 1 ? "pg:MonoGroup" : "pg:StereoGroup";
    return uri(groups.input) + "\n    a " + kind +
           " , pg:InputGroup ;\n    lv2:symbol \"in\" ;\n    lv2:name \"Input\" .\n\n" + uri(groups.output) +
           "\n    a " + kind + " , pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n    lv2:name \"Output\" .\n\n";
}

juce::String plugin(Processor& processor, const BundleIdentity& identity, const juce::String& pluginUri,
                    int numChannels)
{
    // For "1.4.2" the minor version is 4 and the micro version 2; the major appears only in the
    // revision text. Both are written as bare integers, so the version needs all three parts.
    const auto version = juce::StringArray::fromTokens(identity.version, ".", {});
    const auto name = processor.getName() + (numChannels == 1 ? " Mono" : "");
    const auto groups = audioGroups(pluginUri, numChannels);
    auto ports = controlPorts(processor);
    ports.addArray(audioPorts(numChannels, groups));
    return uri(pluginUri) + "\n    a lv2:Plugin , lv2:LimiterPlugin , doap:Project ;\n    doap:name " +
           quoted(name) + " ;\n    doap:maintainer [\n        foaf:name " + quoted(identity.vendor) +
           " ;\n        foaf:homepage " + uri(identity.website) +
           "\n    ] ;\n    doap:release [ doap:revision " + quoted(identity.version) +
           " ] ;\n    lv2:minorVersion " + version[1] + " ;\n    lv2:microVersion " + version[2] +
           " ;\n    rdfs:comment " +
           quoted("A " + juce::String(numChannels == 1 ? "mono" : "stereo") +
                  " look-ahead peak limiter: input gain, ceiling, release and an optional true-peak margin, "
                  "with a latency of 1.5 ms.") +
           " ;\n    lv2:requiredFeature urid:map ;\n"
           "    lv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength , log:log ;\n"
           "    opts:supportedOption bufsz:maxBlockLength ;\n"
           "    lv2:extensionData state:interface ;\n    ui:ui " +
           uri(uiUri(identity)) + " ;\n    pg:mainInput " + uri(groups.input) + " ;\n    pg:mainOutput " +
           uri(groups.output) + " ;\n    lv2:port\n" + ports.joinIntoString(" ,\n") + " .\n\n" +
           groupDefinitions(numChannels, groups);
}

juce::String appliesToBoth(const BundleIdentity& identity)
{
    return "lv2:appliesTo " + uri(identity.uri) + " , " + uri(monoUri(identity));
}

} // namespace

juce::String monoUri(const BundleIdentity& identity)
{
    return identity.uri + "#mono";
}

juce::String uiUri(const BundleIdentity& identity)
{
    return identity.uri + "#ui";
}

// The manifest and the presets file both call this, which is what makes their entries meet. Names
// that differ only in punctuation or case give the same URI, so preset names must differ in more
// than that.
juce::String presetUri(const BundleIdentity& identity, const juce::String& presetName)
{
    juce::String slug;
    for (auto c : presetName.toLowerCase())
        slug << (juce::CharacterFunctions::isLetterOrDigit(c) ? juce::String::charToString(c) : "-");
    // One pass only halves a run, hence the loop: "Loud & Clear!" gives "loud---clear-", then
    // "loud--clear-", then "loud-clear-", and the trim below drops the last dash.
    while (slug.contains("--"))
        slug = slug.replace("--", "-");
    return identity.uri + "#preset-" + slug.trimCharactersAtEnd("-");
}

// Hosts read this file first to discover the bundle, so it carries just types, binaries and
// pointers to the other files.
juce::String manifestTtl(Processor&, const BundleIdentity& identity)
{
    juce::String ttl = prefixes;
    for (const auto& pluginUri : {identity.uri, monoUri(identity)})
        ttl << uri(pluginUri) << "\n    a lv2:Plugin ;\n    lv2:binary " << uri(identity.binary)
            << " ;\n    rdfs:seeAlso <plugins.ttl> .\n\n";
    ttl << uri(uiUri(identity)) << "\n    a ui:X11UI ;\n    ui:binary " << uri(identity.binary)
        << " ;\n    rdfs:seeAlso <plugins.ttl> .\n\n";
    for (const auto& preset : makeFactoryPresets())
        ttl << uri(presetUri(identity, preset.name)) << "\n    a pset:Preset ;\n    "
            << appliesToBoth(identity) << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
    return ttl;
}

juce::String pluginsTtl(Processor& processor, const BundleIdentity& identity)
{
    juce::String ttl = prefixes;
    // The channel count must fit the URI: the group names are derived from both, and the count
    // also selects the port layout.
    ttl << plugin(processor, identity, identity.uri, 2) << plugin(processor, identity, monoUri(identity), 1);
    // The processor's editor; it reads the metering from the instance itself. It sizes itself (its
    // scale menu and corner) and asks the host to follow, so the host's window is not the user's
    // to resize: GTK hosts then shrink it with the editor as well as grow it.
    ttl << uri(uiUri(identity))
        << "\n    a ui:X11UI ;\n"
           "    lv2:requiredFeature ui:idleInterface , ui:parent , "
           "<http://lv2plug.in/ns/ext/instance-access> ;\n"
           "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
           "    lv2:extensionData ui:idleInterface , ui:resize .\n\n";
    // The state property that names the current preset (the presets carry it as well).
    ttl << uri(identity.uri + presetNameKey)
        << "\n    a lv2:Parameter ;\n    rdfs:label \"preset name\" ;\n    rdfs:range atom:String .\n";
    return ttl;
}

juce::String presetsTtl(Processor&, const BundleIdentity& identity)
{
    juce::String ttl = prefixes;
    for (const auto& preset : makeFactoryPresets())
    {
        // These are joined into the object list of the port statement below, so a preset needs at
        // least one value for its entry to be valid Turtle.
        juce::StringArray values;
        for (const auto& [id, value] : preset.values)
            values.add("    [\n        lv2:symbol " + quoted(id) + " ;\n        pset:value " + number(value) +
                       "\n    ]");
        ttl << uri(presetUri(identity, preset.name)) << "\n    a pset:Preset ;\n    "
            << appliesToBoth(identity) << " ;\n    rdfs:label " << quoted(preset.name)
            << " ;\n    state:state [\n        " << uri(identity.uri + presetNameKey) << " "
            << quoted(preset.name) << "\n    ] ;\n    lv2:port\n"
            << values.joinIntoString(" ,\n") << " .\n\n";
    }
    return ttl;
}

bool writeBundleTtl(Processor& processor, const BundleIdentity& identity, const juce::File& bundle)
{
    // The chain stops at the first failure and returns false, leaving files already written in
    // place. An existing folder counts as success, so a bundle can be regenerated over itself.
    return bundle.createDirectory().wasOk() &&
           bundle.getChildFile("manifest.ttl").replaceWithText(manifestTtl(processor, identity)) &&
           bundle.getChildFile("plugins.ttl").replaceWithText(pluginsTtl(processor, identity)) &&
           bundle.getChildFile("presets.ttl").replaceWithText(presetsTtl(processor, identity));
}

} // namespace qo::plugins::qolimiter::lv2
