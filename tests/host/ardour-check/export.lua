-- Loads a session and exports ranges of it, one after the other in the same Ardour, as a user
-- exports them: 32-bit float WAV of the master bus, no dither, no normalising.
--
--   ardour7-lua export.lua DIR NAME OUT_FOLDER PRESET_ID LABEL:START:END [LABEL:START:END ...] [save]
--
-- START and END are samples. "save" saves the session afterwards (the plug-in's state with it).
-- Prints "exported LABEL" after each file and "export-done" at the end.

local dir, name, folder, preset = arg[1], arg[2], arg[3], arg[4]

AudioEngine:set_backend("JACK", "", "")
if not load_session(dir, name) then
	print("error: cannot load the session " .. dir)
	return
end

local save = false
local i = 5
while arg[i] do
	if arg[i] == "save" then
		save = true
	else
		local label, first, last = arg[i]:match("^([%w-]+):(%d+):(%d+)$")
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
