-- QoLimiter's LV2 in Ardour, headless (run by scripts/ardour-check.sh): listed, added to a mono
-- and a stereo track, its generic controls at their defaults, changed, processing the dummy
-- backend's sine, saved; then reopened, a factory preset loaded and the host's bypass switched.
--   ardour7-lua ardour-session.lua create|reopen   (QO_SESSION_DIR, QO_LV2_URI in the environment)
local dir = os.getenv("QO_SESSION_DIR")
local uri = os.getenv("QO_LV2_URI")
local phase = arg[1]

ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")

local names = {"inGain", "ceiling", "release", "truePeak", "enabled"}
local function show(track)
    local proc = track:nth_plugin(0)
    local plugin = proc:to_insert():plugin(0)
    local line = string.format("%s: %s by %s, latency %d;", track:name(), plugin:name(), plugin:maker(),
        proc:signal_latency())
    for i = 0, 4 do
        line = line .. string.format(" %s=%g", names[i + 1], ARDOUR.LuaAPI.get_processor_param(proc, i, true))
    end
    line = line .. string.format("; track peak %.2f dBFS", track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
    print(line)
end

local s
if phase == "create" then
    s = create_session(dir, "qolimiter", 48000) -- the plug-in list needs a session
    for p in ARDOUR.LuaAPI.list_plugins():iter() do
        if p.unique_id == uri or p.unique_id == uri .. "#mono" then
            print(string.format("listed: %s by %s, category %s, %s", p.name, p.creator, p.category, p.unique_id))
        end
    end
    for _, t in ipairs({{1, "Mono", "#mono"}, {2, "Stereo", ""}}) do
        local track = s:new_audio_track(t[1], t[1], nil, 1, t[2], -1, ARDOUR.TrackMode.Normal, true):front()
        local proc = ARDOUR.LuaAPI.new_plugin(s, uri .. t[3], ARDOUR.PluginType.LV2, "")
        assert(not proc:isnil(), "cannot create " .. uri .. t[3])
        track:add_processor_by_index(proc, 0, nil, true)
        track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    end
    ARDOUR.LuaAPI.usleep(500000)
    print("-- defaults")
    for r in s:get_tracks():iter() do show(r) end
    for r in s:get_tracks():iter() do
        local proc = r:nth_plugin(0)
        for i, v in ipairs({12, -12, 250, 0}) do
            assert(ARDOUR.LuaAPI.set_processor_param(proc, i - 1, v))
        end
    end
    ARDOUR.LuaAPI.usleep(1000000)
    print("-- changed, processing the backend's sine")
    for r in s:get_tracks():iter() do show(r) end
    s:save_state("", false, false, false, false, false)
    close_session()
else
    s = load_session(dir, "qolimiter")
    ARDOUR.LuaAPI.usleep(1000000)
    print("-- reopened")
    for r in s:get_tracks():iter() do show(r) end
    local stereo = s:route_by_name("Stereo"):to_track()
    local plugin = stereo:nth_plugin(0):to_insert():plugin(0)
    local preset = plugin:preset_by_label("Master - CD Sample Peak")
    print(string.format("-- preset %s (%s) on Stereo; Mono bypassed through its enabled port", preset.label, preset.uri))
    plugin:load_preset(preset)
    assert(ARDOUR.LuaAPI.set_processor_param(s:route_by_name("Mono"):to_track():nth_plugin(0), 4, 0))
    ARDOUR.LuaAPI.usleep(1000000)
    for r in s:get_tracks():iter() do show(r) end
    close_session()
end
