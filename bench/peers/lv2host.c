/* lv2host.c - offline LV2 host for scripts/compare-peers.sh: runs one plug-in over a sound file
 * in fixed-size blocks, with its parameters set whether they are control ports (the peers' and
 * QoLimiter's) or patch properties (plug-ins built with JUCE's LV2 wrapper, which has no control
 * port for a parameter, only a patch:writable property set through the atom input port).
 *
 *   lv2host [-b FRAMES] [-c SYMBOL VALUE]... [-p NAME VALUE]... URI IN.wav OUT.wav
 *
 *   -b FRAMES      frames per run() call (default 512; the last block of the file may be shorter)
 *   -c SYM VALUE   an input control port, by its lv2:symbol
 *   -p NAME VALUE  a patch:writable property of the plug-in, by its full URI or by the part after
 *                  the last '#', '/' or ':' (JUCE names them <plug-in URI>:<parameter ID>, e.g.
 *                  ceiling). The value is in the property's own units (JUCE's wrapper maps it to
 *                  its normalised range itself) and goes as an atom of the property's rdfs:range
 *                  (Float, Double, Int, Long or Bool; Float if none is given), in one patch:Set
 *                  per property at frame 0 of the first run(), so the first block already uses it.
 * A value outside the range the plug-in declares is refused, as is text that is not a number.
 *
 * Host features: urid:map and urid:unmap, options (minimum, maximum and nominal block length,
 * sample rate) and bounded block length. Atom ports get buffers of 16 KiB, or rsz:minimumSize if
 * the port asks for more. Control ports start at their lv2:default.
 *
 * The output has the input's format with one channel per audio output. If the plug-in reports a
 * latency of L frames, L frames of silence are fed after the file so nothing is cut off (the
 * output is L frames longer; the delay stays in). On stderr at exit, one line:
 *   latency=<L|none> run_cpu_s=<thread CPU seconds spent inside run()> block=<FRAMES>
 *
 * Build: cc -O2 -o lv2host lv2host.c $(pkg-config --cflags --libs lilv-0 sndfile) -lm
 */
#define _POSIX_C_SOURCE 200809L
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>
#include <math.h>
#include <sndfile.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum
{
    /* Applies to -c and -p separately, so 64 of each fit. */
    MAX_SETTINGS = 64,
    ATOM_CAPACITY = 16384
};

/* PORT_OTHER has to stay first: its value is 0, so the zeroed port array starts out with this
   kind. */
typedef enum
{
    PORT_OTHER,
    PORT_CONTROL,
    PORT_AUDIO_IN,
    PORT_AUDIO_OUT,
    PORT_ATOM_IN,
    PORT_ATOM_OUT
} PortKind;

/* The plug-in is given the addresses of control and atom when its ports are connected, so the
   array of these must not move or be freed while the instance lives. */
typedef struct
{
    PortKind kind;
    float control;     /* value of a control port, input or output */
    LV2_Atom* atom;    /* buffer of an atom port */
    uint32_t capacity; /* its size in bytes */
} Port;

/* A -c or -p option as parsed. The name points into argv and is not copied. */
typedef struct
{
    const char* name;
    double value;
} Setting;

/* URIDs are 1 + the index of the URI in this table. */
static char** uri_table;
/* Also the highest URID given out so far. 0 stands for no URID, which is why the numbering starts
   at 1. */
static uint32_t uri_count;

/* Looks the URI up and appends it if it is new, so the same URI gets the same number for the whole
   run. The table keeps its own copy because the caller's string may not last. With four entries, a
   new URI is stored at index 4 and returned as 5. The state is global, so the handle is not
   needed. */
static LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri)
{
    (void)handle;
    for (uint32_t i = 0; i < uri_count; i++)
        if (strcmp(uri_table[i], uri) == 0)
            return i + 1;
    char** grown = realloc(uri_table, (uri_count + 1) * sizeof *grown);
    char* copy = strdup(uri);
    if (!grown || !copy)
    {
        fprintf(stderr, "lv2host: out of memory\n");
        exit(1);
    }
    uri_table = grown;
    uri_table[uri_count++] = copy;
    return uri_count;
}

/* Returns NULL for 0 and for numbers not given out yet. The string stays valid when the table
   grows, because only the array of pointers is reallocated. */
static const char* unmap_uri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void)handle;
    return urid >= 1 && urid <= uri_count ? uri_table[urid - 1] : NULL;
}

/* Counts the calling thread only: time spent waiting or preempted is left out, and so is work a
   plug-in does on threads of its own. */
static double thread_cpu_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Prints the message and returns 1, so that main can report an error and end with one return
   statement. The detail may be NULL. */
static int fail(const char* what, const char* detail)
{
    fprintf(stderr, "lv2host: %s%s\n", what, detail ? detail : "");
    return 1;
}

static int parse_number(const char* text, double* value)
{
    char* end;
    *value = strtod(text, &end);
    /* The whole text must be a finite number: "12dB" stops at the d, an empty text consumes
       nothing, and "inf" and "nan" fail isfinite. The value is written even when the text is
       refused. */
    return end != text && *end == '\0' && isfinite(*value);
}

/* The part of a URI after its last '#', '/' or ':'. */
static const char* short_name(const char* uri)
{
    /* Walks back from the end until a separator precedes s: "urn:x:ceiling" gives "ceiling".
       Without a separator the whole URI is returned. The result points into the argument and lives
       as long as it does. */
    const char* s = uri + strlen(uri);
    while (s > uri && !strchr("#/:", s[-1]))
        s--;
    return s;
}

/* Accepts the full URI or its short name and returns the first match, so properties with the same
   ending are told apart by the full URI. The node belongs to the collection and must not be used
   after that is freed. */
static const LilvNode* find_property(const LilvNodes* properties, const char* name)
{
    LILV_FOREACH(nodes, i, properties)
    {
        const LilvNode* p = lilv_nodes_get(properties, i);
        if (lilv_node_is_uri(p) &&
            (strcmp(lilv_node_as_uri(p), name) == 0 || strcmp(short_name(lilv_node_as_uri(p)), name) == 0))
            return p;
    }
    return NULL;
}

static void list_properties(const LilvNodes* properties)
{
    fprintf(stderr, "lv2host: the plug-in's writable properties:");
    LILV_FOREACH(nodes, i, properties)
    fprintf(stderr, " %s", short_name(lilv_node_as_string(lilv_nodes_get(properties, i))));
    fprintf(stderr, "\n");
}

/* An absent node, or one that is neither a float nor an integer, yields the fallback. */
static double node_number(const LilvNode* node, double fallback)
{
    if (node && lilv_node_is_float(node))
        return lilv_node_as_float(node);
    if (node && lilv_node_is_int(node))
        return lilv_node_as_int(node);
    return fallback;
}

/* Refuses a value outside [minimum, maximum] where the plug-in declares them. */
static int check_range(const char* name, double value, const LilvNode* minimum, const LilvNode* maximum)
{
    /* A bound that is not declared becomes infinite and so refuses nothing. Both ends belong to
       the range. */
    const double lo = node_number(minimum, -INFINITY), hi = node_number(maximum, INFINITY);
    if (value >= lo && value <= hi)
        return 1;
    fprintf(stderr, "lv2host: %s=%g is outside the plug-in's range [%g, %g]\n", name, value, lo, hi);
    return 0;
}

/* The first four are passed to the plug-in in main's features array. The last three carry no data
   and are only accepted here; separate buffers for each audio port meet inPlaceBroken. A feature
   that needs data must be added in both places. */
static int supported_feature(const char* uri)
{
    static const char* const known[] = {LV2_URID__map,           LV2_URID__unmap,
                                        LV2_OPTIONS__options,    LV2_BUF_SIZE__boundedBlockLength,
                                        LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken,
                                        LV2_CORE__isLive};
    for (size_t i = 0; i < sizeof known / sizeof *known; i++)
        if (strcmp(uri, known[i]) == 0)
            return 1;
    return 0;
}

int main(int argc, char** argv)
{
    int block = 512, a;
    Setting controls[MAX_SETTINGS], properties[MAX_SETTINGS];
    int n_controls = 0, n_properties = 0;
    /* Ends at the first argument without a leading dash, leaving a at the plug-in's URI. A
       negative value is consumed with its option and never tested here: in "-c gain -6", a moves
       from 1 to 3 and the loop goes on at 4. */
    for (a = 1; a < argc && argv[a][0] == '-'; a++)
    {
        if (strcmp(argv[a], "-b") == 0 && a + 1 < argc)
        {
            block = atoi(argv[++a]);
        }
        else if ((strcmp(argv[a], "-c") == 0 || strcmp(argv[a], "-p") == 0) && a + 2 < argc)
        {
            int is_control = argv[a][1] == 'c';
            Setting* s = is_control ? &controls[n_controls] : &properties[n_properties];
            /* With a full array, s points one past its end; this check comes before anything is
               written through it. */
            if ((is_control ? n_controls : n_properties) == MAX_SETTINGS)
                return fail("too many settings", NULL);
            s->name = argv[a + 1];
            if (!parse_number(argv[a + 2], &s->value))
                return fail("not a number: ", argv[a + 2]);
            is_control ? n_controls++ : n_properties++;
            a += 2;
        }
        else
        {
            return fail("bad option ", argv[a]);
        }
    }
    /* Text that is not a number makes atoi return 0, which the test on block turns into the usage
       message. */
    if (argc - a != 3 || block < 1)
        return fail("usage: lv2host [-b FRAMES] [-c SYMBOL VALUE]... [-p NAME VALUE]... URI IN.wav OUT.wav",
                    NULL);
    const char *plugin_uri = argv[a], *in_path = argv[a + 1], *out_path = argv[a + 2];

    /* libsndfile wants the format field to be zero when it opens a file for reading. */
    SF_INFO in_info = {0};
    SNDFILE* in = sf_open(in_path, SFM_READ, &in_info);
    if (!in)
        return fail("cannot open ", in_path);
    const int channels = in_info.channels;

    LilvWorld* world = lilv_world_new();
    /* Reads the data of all the bundles found on the LV2 path, which the lookup below depends on. */
    lilv_world_load_all(world);
    LilvNode* uri_node = lilv_new_uri(world, plugin_uri);
    /* Text that is no valid URI gives no node and is reported like a plug-in that is not
       installed. The plug-in belongs to the world, so the node can be freed at once. */
    const LilvPlugin* plugin =
        uri_node ? lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri_node) : NULL;
    lilv_node_free(uri_node);
    if (!plugin)
        return fail("plug-in not found (is its bundle on LV2_PATH?): ", plugin_uri);

    /* Checked before instantiation, so that a missing feature is named instead of showing up as a
       plain failure to instantiate. */
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH(nodes, i, required)
    {
        const char* feature = lilv_node_as_uri(lilv_nodes_get(required, i));
        if (!supported_feature(feature))
            return fail("the plug-in requires a feature this host lacks: ", feature);
    }
    lilv_nodes_free(required);

    LilvNode* input_class = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* audio_class = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control_class = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atom_class = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* minimum_size = lilv_new_uri(world, LV2_RESIZE_PORT__minimumSize);
    LilvNode* patch_message = lilv_new_uri(world, LV2_PATCH__Message);
    LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
    LilvNode* range = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#range");
    LilvNode* minimum = lilv_new_uri(world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri(world, LV2_CORE__maximum);

    const uint32_t n_ports = lilv_plugin_get_num_ports(plugin);
    /* Zeroed memory matters: unclassified ports read as PORT_OTHER, and ports that are not atom
       ports keep a NULL atom. */
    Port* ports = calloc(n_ports, sizeof *ports);
    float *defaults = calloc(n_ports, sizeof(float)), *mins = calloc(n_ports, sizeof(float)),
          *maxs = calloc(n_ports, sizeof(float));
    if (!ports || !defaults || !mins || !maxs)
        return fail("out of memory", NULL);
    /* lilv stores NaN for a value the plug-in does not declare. */
    lilv_plugin_get_port_ranges_float(plugin, mins, maxs, defaults);
    /* message_port stays -1 until an atom input that takes patch messages is found. */
    int n_audio_in = 0, n_audio_out = 0, message_port = -1;
    for (uint32_t p = 0; p < n_ports; p++)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const int is_input = lilv_port_is_a(plugin, port, input_class);
        if (lilv_port_is_a(plugin, port, control_class))
        {
            ports[p].kind = PORT_CONTROL;
            /* Falls back from the default to the minimum and then to 0. A -c setting replaces the
               value further down. */
            ports[p].control = !isnan(defaults[p]) ? defaults[p] : !isnan(mins[p]) ? mins[p] : 0.0f;
        }
        else if (lilv_port_is_a(plugin, port, audio_class))
        {
            ports[p].kind = is_input ? PORT_AUDIO_IN : PORT_AUDIO_OUT;
            is_input ? n_audio_in++ : n_audio_out++;
        }
        else if (lilv_port_is_a(plugin, port, atom_class))
        {
            ports[p].kind = is_input ? PORT_ATOM_IN : PORT_ATOM_OUT;
            ports[p].capacity = ATOM_CAPACITY;
            /* The plug-in's wish can only raise the capacity, never lower it below ATOM_CAPACITY. */
            LilvNodes* asked = lilv_port_get_value(plugin, port, minimum_size);
            if (asked && lilv_nodes_size(asked) > 0 && lilv_node_is_int(lilv_nodes_get_first(asked)) &&
                lilv_node_as_int(lilv_nodes_get_first(asked)) > ATOM_CAPACITY)
                ports[p].capacity = (uint32_t)lilv_node_as_int(lilv_nodes_get_first(asked));
            lilv_nodes_free(asked);
            /* Rounds up to a multiple of 8, the alignment of atoms: 20001 becomes 20008, and 16384
               stays as it is. */
            ports[p].capacity = (ports[p].capacity + 7u) & ~7u;
            ports[p].atom = calloc(1, ports[p].capacity);
            if (!ports[p].atom)
                return fail("out of memory", NULL);
            /* The first suitable port takes all patch messages. */
            if (is_input && message_port < 0 && lilv_port_supports_event(plugin, port, patch_message))
                message_port = (int)p;
        }
    }
    /* Channels are not mixed or duplicated: each audio input is fed by exactly one channel of the
       file. */
    if (n_audio_in != channels)
    {
        fprintf(stderr, "lv2host: the plug-in has %d audio inputs, the file %d channels\n", n_audio_in,
                channels);
        return 1;
    }
    if (n_audio_out < 1)
        return fail("the plug-in has no audio output", NULL);

    for (int s = 0; s < n_controls; s++)
    {
        LilvNode* symbol = lilv_new_string(world, controls[s].name);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
        lilv_node_free(symbol);
        if (!port)
            return fail("no port with the symbol ", controls[s].name);
        const uint32_t p = lilv_port_get_index(plugin, port);
        /* An output such as a latency port is a control port too, so the direction is tested as
           well. */
        if (ports[p].kind != PORT_CONTROL || !lilv_port_is_a(plugin, port, input_class))
            return fail("not an input control port: ", controls[s].name);
        /* A bound left NULL counts as no limit in check_range. */
        LilvNode *lo = NULL, *hi = NULL;
        lilv_port_get_range(plugin, port, NULL, &lo, &hi);
        const int in_range = check_range(controls[s].name, controls[s].value, lo, hi);
        lilv_node_free(lo);
        lilv_node_free(hi);
        if (!in_range)
            return 1;
        /* Read by the plug-in through the connected pointer from the first run on. If a symbol is
           given twice, the later value holds. */
        ports[p].control = (float)controls[s].value;
    }

    LV2_URID_Map map = {NULL, map_uri};
    LV2_URID_Unmap unmap = {NULL, unmap_uri};
    LV2_Atom_Forge forge;
    /* Maps the atom types through map_uri. The type checks, the options and the patch messages
       below use these numbers, so this has to come first. */
    lv2_atom_forge_init(&forge, &map);
    const LV2_URID sequence_type = map_uri(NULL, LV2_ATOM__Sequence),
                   chunk_type = map_uri(NULL, LV2_ATOM__Chunk);

    /* Resolve the properties now, so that a wrong name fails before any audio is processed. */
    LV2_URID property_urid[MAX_SETTINGS], property_type[MAX_SETTINGS];
    /* Plug-ins without an atom input work as long as no -p is given. */
    if (n_properties > 0)
    {
        if (message_port < 0)
            return fail("the plug-in has no atom input port for patch messages", NULL);
        LilvNodes* writables = lilv_plugin_get_value(plugin, writable);
        for (int s = 0; s < n_properties; s++)
        {
            const LilvNode* property = writables ? find_property(writables, properties[s].name) : NULL;
            if (!property)
            {
                fprintf(stderr, "lv2host: no writable property %s\n", properties[s].name);
                if (writables)
                    list_properties(writables);
                return 1;
            }
            LilvNode* type = lilv_world_get(world, property, range, NULL);
            LilvNode* lo = lilv_world_get(world, property, minimum, NULL);
            LilvNode* hi = lilv_world_get(world, property, maximum, NULL);
            const int in_range = check_range(properties[s].name, properties[s].value, lo, hi);
            const char* type_uri = type && lilv_node_is_uri(type) ? lilv_node_as_uri(type) : LV2_ATOM__Float;
            /* Both URIs are mapped before the nodes are freed, because type_uri may point into the
               type node. From here on only the numbers are needed. */
            property_urid[s] = map_uri(NULL, lilv_node_as_uri(property));
            property_type[s] = map_uri(NULL, type_uri);
            lilv_node_free(type);
            lilv_node_free(lo);
            lilv_node_free(hi);
            if (!in_range)
                return 1;
            /* These are the types for which the first pass of the run loop can write a value. */
            if (property_type[s] != forge.Float && property_type[s] != forge.Double &&
                property_type[s] != forge.Int && property_type[s] != forge.Long &&
                property_type[s] != forge.Bool)
                return fail("a property that is not a number: ", properties[s].name);
        }
        lilv_nodes_free(writables);
    }

    /* The smallest length is 1 because the last block of the file or of the silence can be that
       short. The options store the addresses of these variables, so they have to live as long as
       the instance. */
    int32_t max_block = block, min_block = 1;
    /* The option is declared as a Float, whereas instantiation takes the rate as a double. */
    float sample_rate = (float)in_info.samplerate;
    /* The entry with key 0 and no value marks the end of the list. */
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), forge.Int,
         &min_block},
        {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), forge.Int,
         &max_block},
        {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), forge.Int,
         &max_block},
        {LV2_OPTIONS_INSTANCE, 0, map_uri(NULL, LV2_PARAMETERS__sampleRate), sizeof(float), forge.Float,
         &sample_rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL}};
    const LV2_Feature map_feature = {LV2_URID__map, &map}, unmap_feature = {LV2_URID__unmap, &unmap},
                      options_feature = {LV2_OPTIONS__options, (void*)options},
                      bounded_feature = {LV2_BUF_SIZE__boundedBlockLength, NULL};
    const LV2_Feature* features[] = {&map_feature, &unmap_feature, &options_feature, &bounded_feature, NULL};

    /* libsndfile reads and writes interleaved frames while LV2 wants one buffer per port, so both
       forms exist and the loop converts between them. */
    float* frames_in = malloc(sizeof(float) * (size_t)block * (size_t)channels);
    float* frames_out = malloc(sizeof(float) * (size_t)block * (size_t)n_audio_out);
    float **audio_in = calloc((size_t)n_audio_in, sizeof *audio_in),
          **audio_out = calloc((size_t)n_audio_out, sizeof *audio_out);
    if (!frames_in || !frames_out || !audio_in || !audio_out)
        return fail("out of memory", NULL);
    for (int c = 0; c < n_audio_in; c++)
        if (!(audio_in[c] = calloc((size_t)block, sizeof(float))))
            return fail("out of memory", NULL);
    for (int c = 0; c < n_audio_out; c++)
        if (!(audio_out[c] = calloc((size_t)block, sizeof(float))))
            return fail("out of memory", NULL);

    LilvInstance* instance = lilv_plugin_instantiate(plugin, in_info.samplerate, features);
    if (!instance)
        return fail("the plug-in did not instantiate: ", plugin_uri);
    /* i and o count the audio ports in index order, so the file's first channel goes to the first
       audio input and the first audio output becomes the first output channel. */
    for (uint32_t p = 0, i = 0, o = 0; p < n_ports; p++)
    {
        void* data = NULL;
        switch (ports[p].kind)
        {
        case PORT_CONTROL:
            data = &ports[p].control;
            break;
        case PORT_AUDIO_IN:
            data = audio_in[i++];
            break;
        case PORT_AUDIO_OUT:
            data = audio_out[o++];
            break;
        case PORT_ATOM_IN:
        case PORT_ATOM_OUT:
            data = ports[p].atom;
            break;
        case PORT_OTHER:
            break;
        }
        /* Done once: the buffers stay where they are for the whole run, and the loop only changes
           what is in them. */
        lilv_instance_connect_port(instance, p, data);
    }
    const int latency_port =
        lilv_plugin_has_latency(plugin) ? (int)lilv_plugin_get_latency_port_index(plugin) : -1;
    lilv_instance_activate(instance);

    /* Takes over the rate and sample format; only the channel count follows the plug-in. */
    SF_INFO out_info = in_info;
    out_info.channels = n_audio_out;
    SNDFILE* out = sf_open(out_path, SFM_WRITE, &out_info);
    if (!out)
        return fail("cannot write ", out_path);

    double cpu = 0;
    int first = 1;
    sf_count_t tail = -1; /* frames of silence still to feed; negative while the file lasts */
    /* Runs in two phases: blocks from the file while tail is negative, then silence until tail has
       counted down to 0. */
    for (;;)
    {
        sf_count_t frames;
        if (tail < 0)
        {
            /* Counts in frames. The last read may return fewer than a block, and the one after it
               returns 0 and starts the tail. */
            frames = sf_readf_float(in, frames_in, block);
            if (frames <= 0)
            {
                /* Read only now because the plug-in writes its latency during run. With 1000
                   frames and blocks of 512, silence is fed in runs of 512 and 488. The port holds
                   a float, hence the rounding. */
                tail = latency_port >= 0 ? (sf_count_t)lrintf(ports[latency_port].control) : 0;
                if (tail < 0)
                    tail = 0;
                continue;
            }
            /* Takes the interleaved frames apart: in a stereo file, channel 1 of frame 3 is at
               index 7. */
            for (sf_count_t f = 0; f < frames; f++)
                for (int c = 0; c < channels; c++)
                    audio_in[c][f] = frames_in[f * channels + c];
        }
        else
        {
            if (tail == 0)
                break;
            frames = tail < block ? tail : block;
            tail -= frames;
            /* The inputs still hold the end of the file, which would otherwise be played again. */
            for (int c = 0; c < channels; c++)
                memset(audio_in[c], 0, sizeof(float) * (size_t)block);
        }

        /* The atom headers are set anew before every run, because the plug-in replaces those of
           its outputs with what it wrote. */
        for (uint32_t p = 0; p < n_ports; p++)
        {
            LV2_Atom* atom = ports[p].atom;
            if (ports[p].kind == PORT_ATOM_OUT)
            {
                atom->type = chunk_type;
                /* Tells the plug-in how much room it has. The 8 bytes of the header do not count,
                   so a buffer of 16384 offers 16376. */
                atom->size = ports[p].capacity - (uint32_t)sizeof(LV2_Atom);
            }
            else if (ports[p].kind == PORT_ATOM_IN)
            {
                LV2_Atom_Sequence* sequence = (LV2_Atom_Sequence*)atom;
                sequence->atom.type = sequence_type;
                /* A sequence with only its body header has no events. This also clears the patch
                   messages of the first run, so they are not sent again with later blocks. */
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            }
        }
        /* Replaces the empty sequence just written to the message port with one that holds a
           patch:Set per property. */
        if (first && n_properties > 0)
        {
            LV2_Atom_Forge_Frame sequence_frame, object_frame;
            lv2_atom_forge_set_buffer(&forge, (uint8_t*)ports[message_port].atom,
                                      ports[message_port].capacity);
            /* The forge returns 0 when the buffer is full; ok carries that through, so nothing
               more is written after the first failure. */
            int ok = lv2_atom_forge_sequence_head(&forge, &sequence_frame, 0) != 0;
            for (int s = 0; ok && s < n_properties; s++)
            {
                const double v = properties[s].value;
                /* Each event is a time stamp of 0 followed by an object with two keys: the
                   property's URID and its new value. */
                ok = lv2_atom_forge_frame_time(&forge, 0) &&
                     lv2_atom_forge_object(&forge, &object_frame, 0, map_uri(NULL, LV2_PATCH__Set)) &&
                     lv2_atom_forge_key(&forge, map_uri(NULL, LV2_PATCH__property)) &&
                     lv2_atom_forge_urid(&forge, property_urid[s]) &&
                     lv2_atom_forge_key(&forge, map_uri(NULL, LV2_PATCH__value));
                /* The value's atom must have the type the property declares. Integers are rounded,
                   so 2.6 is sent as 3, and any value but 0 is true for a Bool. */
                if (ok)
                    ok = property_type[s] == forge.Double ? lv2_atom_forge_double(&forge, v) != 0
                         : property_type[s] == forge.Int  ? lv2_atom_forge_int(&forge, (int32_t)lrint(v)) != 0
                         : property_type[s] == forge.Long
                             ? lv2_atom_forge_long(&forge, (int64_t)llrint(v)) != 0
                         : property_type[s] == forge.Bool ? lv2_atom_forge_bool(&forge, v != 0) != 0
                                                          : lv2_atom_forge_float(&forge, (float)v) != 0;
                /* Closes the object, so that the next event is counted in the sequence only and
                   not in this object as well. */
                if (ok)
                    lv2_atom_forge_pop(&forge, &object_frame);
            }
            if (!ok)
                return fail("the patch messages do not fit the atom buffer", NULL);
            lv2_atom_forge_pop(&forge, &sequence_frame);
        }
        /* From the second pass on, the message port gets empty sequences. */
        first = 0;

        /* Only run is timed; file access, interleaving and the atom set-up stay out of the figure. */
        const double start = thread_cpu_seconds();
        lilv_instance_run(instance, (uint32_t)frames);
        cpu += thread_cpu_seconds() - start;

        /* Interleaves just the frames of this run, so a short block leaves no stale samples in the
           file. */
        for (sf_count_t f = 0; f < frames; f++)
            for (int c = 0; c < n_audio_out; c++)
                frames_out[f * n_audio_out + c] = audio_out[c][f];
        if (sf_writef_float(out, frames_out, frames) != frames)
            return fail("write failed: ", out_path);
    }
    /* The plug-in is deactivated before it is freed, and the buffers connected to its ports remain
       valid until then. */
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    /* Closing completes the output file's header, so it has to happen before the program ends. */
    sf_close(out);
    sf_close(in);

    /* Shows the port's value after the last run, rounded as for the tail. */
    if (latency_port >= 0)
        fprintf(stderr, "latency=%ld ", lrintf(ports[latency_port].control));
    else
        fprintf(stderr, "latency=none ");
    fprintf(stderr, "run_cpu_s=%.4f block=%d\n", cpu, block);

    /* The nodes were created from the world, so they are released before it. */
    lilv_node_free(input_class);
    lilv_node_free(audio_class);
    lilv_node_free(control_class);
    lilv_node_free(atom_class);
    lilv_node_free(minimum_size);
    lilv_node_free(patch_message);
    lilv_node_free(writable);
    lilv_node_free(range);
    lilv_node_free(minimum);
    lilv_node_free(maximum);
    lilv_world_free(world);
    return 0;
}
