-- The same master at every buffer size, in Ardour (run by scripts/ardour-check.sh): "record"
-- records a few seconds of the dummy backend's white noise on a stereo track and puts QoLimiter on
-- it (+12 dB, True Peak on, its default); "export N" reopens the session with a buffer of N samples
-- and exports the track's region through the master bus as 32-bit float WAV, without dither.
--   ardour7-lua ardour-buffer-sizes.lua record|export N
--   (QO_SESSION_DIR, QO_LV2_URI, QO_EXPORT_DIR and QO_EXPORT_PRESET in the environment)
local dir = os.getenv("QO_SESSION_DIR")
local phase = arg[1]

ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Uniform White Noise")

if phase == "record" then
    local s = create_session(dir, "buffers", 48000)
    local track = s:new_audio_track(2, 2, nil, 1, "Noise", -1, ARDOUR.TrackMode.Normal, true):front()
    ARDOUR.LuaAPI.usleep(500000)
    track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
    s:maybe_enable_record(false)
    ARDOUR.LuaAPI.usleep(200000)
    s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep(5000000)
    s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep(2000000)
    track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
    s:disable_record(false, false)
    local proc = ARDOUR.LuaAPI.new_plugin(s, os.getenv("QO_LV2_URI"), ARDOUR.PluginType.LV2, "")
    assert(not proc:isnil(), "cannot create QoLimiter")
    track:add_processor_by_index(proc, 0, nil, true)
    assert(ARDOUR.LuaAPI.set_processor_param(proc, 0, 12))
    ARDOUR.LuaAPI.usleep(500000)
    for r in track:playlist():region_list():iter() do
        print(string.format("-- recorded %d samples of white noise; QoLimiter on the track, +12 dB, True Peak on",
            r:length():samples()))
    end
    s:save_state("", false, false, false, false, false)
    close_session()
else
    local n = tonumber(arg[2])
    backend:set_buffer_size(n)
    local s = load_session(dir, "buffers")
    local region
    for r in s:route_by_name("Noise"):to_track():playlist():region_list():iter() do region = r end
    assert(region, "nothing was recorded")
    local start = region:position():samples()
    print(string.format("-- export with a buffer of %d samples: %d samples of recorded noise", backend:buffer_size(),
        region:length():samples()))
    local export = s:simple_export()
    export:set_folder(os.getenv("QO_EXPORT_DIR"))
    assert(export:set_preset(os.getenv("QO_EXPORT_PRESET")), "no export preset")
    export:set_range(start, start + region:length():samples())
    assert(export:run_export(), "the export failed")
    close_session()
end
