# Saves one TextGrid three ways into the folder given: long.TextGrid and
# short.TextGrid (ASCII labels), then unicode.TextGrid, whose non-ASCII
# labels make Praat write UTF-16.
form Make TextGrids
    sentence folder
endform
Create TextGrid: 0, 2.5, "phones events", "events"
Insert boundary: 1, 0.1 + 0.2
Insert boundary: 1, 4/3
Set interval text: 1, 1, "AA1"
Set interval text: 1, 2, "say ""ah"""
Insert point: 2, 0.5, "x"
Insert point: 2, 1.75, ""
Save as text file: folder$ + "/long.TextGrid"
Save as short text file: folder$ + "/short.TextGrid"
Set interval text: 1, 3, "ɑː"
Set point text: 2, 2, "ə͡ɪ"
Save as text file: folder$ + "/unicode.TextGrid"
