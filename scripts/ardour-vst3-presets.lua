-- QoLimiter's VST3 in Ardour, headless (run by scripts/ardour-check.sh): on a stereo track, the
-- presets Ardour lists for it from the VST3 preset folders, and one of them loaded.
--   ardour7-lua ardour-vst3-presets.lua   (QO_SESSION_DIR, QO_VST3_UID in the environment)
local dir = os.getenv("QO_SESSION_DIR")
local uid = os.getenv("QO_VST3_UID")

ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(dir, "qolimiter-vst3", 48000)
local track = s:new_audio_track(2, 2, nil, 1, "Stereo", -1, ARDOUR.TrackMode.Normal, true):front()
local proc = ARDOUR.LuaAPI.new_plugin(s, uid, ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "Ardour has no VST3 " .. uid)
track:add_processor_by_index(proc, 0, nil, true)
local plugin = proc:to_insert():plugin(0)

local presets = {}
for p in plugin:get_info():get_presets(false):iter() do
    presets[#presets + 1] = p.label
end
table.sort(presets)
print(string.format("-- Ardour lists %d presets for the VST3 %s by %s: %s", #presets, plugin:name(), plugin:maker(),
    table.concat(presets, ", ")))

-- Ardour's VST3 controls are the normalised values (0 to 1).
local function show(when)
    local line = "-- " .. when .. ":"
    for i = 0, 4 do
        line = line .. string.format(" %s=%.4f", plugin:parameter_label(i), ARDOUR.LuaAPI.get_processor_param(proc, i, true))
    end
    print(line)
end
show("defaults")
local name = "Master - CD Sample Peak"
local preset = plugin:preset_by_label(name)
assert(preset, "no preset " .. name)
assert(plugin:load_preset(preset), "Ardour could not load " .. preset.uri)
print(string.format("-- loaded %s (%s)", preset.label, preset.uri))
-- Ardour reads the new values when the plug-in tells it of them, right after the load.
ARDOUR.LuaAPI.usleep(500000)
show("after it")
-- +3 dB of 0 to 24, -0.2 dB of -24 to -0.1, True Peak off.
local expected = {[0] = 3 / 24, [1] = 23.8 / 23.9, [3] = 0}
for i, v in pairs(expected) do
    local got = ARDOUR.LuaAPI.get_processor_param(proc, i, true)
    assert(math.abs(got - v) < 1e-4, string.format("%s is %g, not %g", plugin:parameter_label(i), got, v))
end
assert(plugin:last_preset().label == name, "Ardour names another preset: " .. plugin:last_preset().label)
close_session()
