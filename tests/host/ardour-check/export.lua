-- Loads a session and exports ranges of it, one after the other in the same Ardour, as a user
-- exports them: 32-bit float WAV of the master bus, no dither, no normalising.
--
--   ardour7-lua export.lua DIR NAME OUT_FOLDER PRESET_ID ITEM...
--
-- An ITEM is LABEL:START:END, a range in samples exported to OUT_FOLDER/LABEL.wav; "save", which
-- saves the session (the plug-in's state with it); or beat:N, which prints "beat N sample S",
-- the sample of beat N in the session's tempo map. Prints "exported LABEL" after each file and
-- "export-done" at the end.

local dir, name, folder, preset = arg[1], arg[2], arg[3], arg[4]

AudioEngine:set_backend("JACK", "", "")
if not load_session(dir, name) then
	print("error: cannot load the session " .. dir)
	return
end

local save = false
local i = 5
while arg[i] do
	local beat = arg[i]:match("^beat:(%d+)$")
	if arg[i] == "save" then
		save = true
	elseif beat then
		local sample = Temporal.TempoMap.read():sample_at_beats(Temporal.Beats(tonumber(beat), 0))
		print(string.format("beat %s sample %d", beat, sample))
	else
		local label, first, last = arg[i]:match("^([%w%.-]+):(%d+):(%d+)$")
		local export = Session:simple_export()
		export:set_folder(folder)
		export:set_name(label)
		if not export:set_preset(preset) then
			print("error: no export preset " .. preset)
			return
		end
		export:set_range(tonumber(first), tonumber(last))
		if not export:run_export() then
			print("error: export " .. label .. " failed")
			return
		end
		print("exported " .. label)
	end
	i = i + 1
end

if save then
	Session:save_state("", false, false, false, false, false)
end
print("export-done")
close_session()
