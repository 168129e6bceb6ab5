-- Creates a 48 kHz session with one MIDI track holding Vorn Riser, a tempo map and the sound
-- the checks use, and saves it. The notes are written into the saved session afterwards
-- (Ardour 7.3's Lua cannot make a MIDI region).
--
--   ardour7-lua make-session.lua DIR NAME FORMAT BPM BEATS_PER_BAR NOTE_VALUE [BPM2 AT_BEAT]
--
-- FORMAT is LV2 or VST3. Prints "session-ready" when everything is in place.

local dir, name, format = arg[1], arg[2], arg[3]
local bpm, per_bar, note_value = tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6])
local bpm2, at_beat = tonumber(arg[7] or ""), tonumber(arg[8] or "")

-- A user's JACK server, not the Dummy backend luasession picks on its own.
AudioEngine:set_backend("JACK", "", "")
if not create_session(dir, name, 48000) then
	print("error: cannot create the session " .. dir)
	return
end

local function at_beats(beats)
	return Temporal.timepos_t.from_ticks(math.floor(beats * Temporal.ticks_per_beat + 0.5))
end

local tm = Temporal.TempoMap.write_copy()
tm:set_tempo(Temporal.Tempo(bpm, bpm, 4), at_beats(0))
tm:set_meter(Temporal.Meter(per_bar, note_value), at_beats(0))
if bpm2 then
	tm:set_tempo(Temporal.Tempo(bpm2, bpm2, 4), at_beats(at_beat))
end
Temporal.TempoMap.update(tm)

local type = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local id = format == "VST3" and "Vorn Riser" or "urn:vornfeld:vorn-riser"
local info = ARDOUR.LuaAPI.new_plugin_info(id, type)
if info:isnil() then
	print("error: Ardour does not list the " .. format .. " plug-in")
	return
end

local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
	ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Riser",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()
local insert = track:nth_plugin(0):to_plugininsert()
if insert:isnil() then
	print("error: the track holds no plug-in")
	return
end

-- length 2 bars (choice 1 of 0-5), no reverb, "Corte seco" (choice 1 of 0-1): the drop is the
-- last sound. LV2 properties take the plug-in's own units, VST3 parameters 0-1.
local sound = { length = 1, reverb = 0, tail = 1 }
local normalised = { length = 1 / 5, reverb = 0, tail = 1 }
local labels = { length = "Largo", reverb = "Reverb", tail = "Final" }
local set = 0
if format == "LV2" then
	-- JUCE's LV2 parameters are patch properties; Ardour makes a control of each.
	local automatable = insert:to_automatable()
	for param in automatable:all_automatable_params():iter() do
		local control = automatable:automation_control(param, false)
		local key = control:name():match("^property%-urn:vornfeld:vorn%-riser:(%w+)$")
		if key and sound[key] then
			control:set_value(sound[key], PBD.GroupControlDisposition.NoGroup)
			set = set + 1
		end
	end
else
	local plugin = insert:plugin(0)
	for i = 0, plugin:parameter_count() - 1 do
		local label = plugin:parameter_label(i)
		for key, wanted in pairs(labels) do
			if label == wanted then
				ARDOUR.LuaAPI.set_plugin_insert_param(insert, i, normalised[key])
				set = set + 1
			end
		end
	end
end
if set ~= 3 then
	print("error: found " .. set .. " of the 3 parameters")
	return
end
-- Property changes reach the plug-in in the next cycles; its state is saved after them.
ARDOUR.LuaAPI.usleep(500000)

Session:save_state("", false, false, false, false, false)
print("session-ready")
close_session()
