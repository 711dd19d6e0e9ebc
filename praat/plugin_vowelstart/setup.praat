# vowelstart in Praat: vowel onsets for a Sound or a LongSound with its
# TextGrid, and for a whole folder of recordings, from Praat's own menus.
# Each command asks vowelstart-corpus (in this plugin's bin/, or on PATH).
Add action command: "Sound", 1, "TextGrid", 1, "", 0, "Find vowel onsets...", "", 0, "find_onsets_dialog.praat"
Add action command: "LongSound", 1, "TextGrid", 1, "", 0, "Find vowel onsets...", "", 0, "find_onsets_dialog.praat"
Add menu command: "Objects", "New", "Find vowel onsets in folder...", "", 0, "find_onsets_in_folder_dialog.praat"
