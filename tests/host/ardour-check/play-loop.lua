-- Loads a session whose loop range is set, records the MIDI track's output on a new audio track
-- while the loop plays round, and prints where the recording is. Ardour cannot export a loop
-- (an export plays a range once), so the loop is heard the way a user records it.
--
--   ardour7-lua play-loop.lua DIR NAME SECONDS
--
-- Prints "recorded PATH" for the recording's left channel (a mono file; the right one is named
-- with %R instead of %L) and "loop-done" at the end.

local dir, name, seconds = arg[1], arg[2], tonumber(arg[3])

AudioEngine:set_backend("JACK", "", "")
if not load_session(dir, name) then
	print("error: cannot load the session " .. dir)
	return
end
local loop = Session:locations():auto_loop_location()
if not loop then
	print("error: the session has no loop range")
	return
end
print(string.format("loop %d %d", loop:start():samples(), loop:_end():samples()))

local riser = Session:route_by_name("Riser")
local tracks = Session:new_audio_track(2, 2, nil, 1, "Captura", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true)
local capture = tracks:front()
capture:input():disconnect_all(nil)
for c = 0, 1 do
	capture:input():audio(c):connect(riser:output():audio(c):name())
end
capture:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep(500000)

Session:maybe_enable_record(false)
Session:request_play_loop(true, true)
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
-- The butler writes the last of the recording and makes its regions after the stop.
for _ = 1, 50 do
	if not Session:transport_rolling() and capture:playlist():n_regions() > 0 then
		break
	end
	ARDOUR.LuaAPI.usleep(100000)
end
ARDOUR.LuaAPI.usleep(500000)

-- One file per channel; a region per pass, all of them in the same files.
local recorded = false
for region in capture:playlist():region_list():iter() do
	if not recorded then
		print("recorded " .. region:source(0):to_filesource():path())
		recorded = true
	end
end
if not recorded then
	print("error: nothing was recorded")
	return
end
print("loop-done")
close_session()
