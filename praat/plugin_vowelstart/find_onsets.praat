# Vowel onsets for the selected Sound or LongSound and its TextGrid: a new
# TextGrid, <grid>_onsets, holding every tier of the selected one and a point
# tier of the onsets, selected with the sound. A LongSound's own file is
# measured where it lies; a Sound is saved for the program first.
form Find vowel onsets
  comment Which points
  optionmenu Points 1
    option Vowels of an interval tier
    option Points of a point tier
  sentence Tier phones
  optionmenu Vowels 1
    option ARPABET and IPA
    option ARPABET
    option IPA
    option Regular expression
  sentence Regular_expression
  real Position_in_vowel 0.5
  comment The search
  optionmenu Setting 1
    option Recommended (--recommended)
    option Defaults (-l 4096 -t 0.8)
    option Every option below
  natural Frame_length 4096
  natural Frame_period 256
  natural MFCC_dimension 30
  positive Threshold_coefficient 0.8
  natural Wide_search_range 100
  natural Narrow_search_range 10
  boolean Refine 0
  comment The result
  sentence Onset_tier vowel onset
  boolean Open_in_editor 1
endform

include vowelstart.proc

@vowelstart_fromForm
vs_open = open_in_editor
done = 0
sounds = numberOfSelected ("Sound")
longSounds = numberOfSelected ("LongSound")
if sounds + longSounds <> 1 or numberOfSelected ("TextGrid") <> 1
  @vowelstart_tell: "Find vowel onsets: select one Sound or LongSound and one TextGrid."
  done = 1
else
  if sounds
    audio = selected ("Sound")
    audioName$ = "Sound " + selected$ ("Sound")
  else
    audio = selected ("LongSound")
    audioName$ = "LongSound " + selected$ ("LongSound")
  endif
  grid = selected ("TextGrid")
  gridName$ = selected$ ("TextGrid")
endif

# A LongSound is read where it lies: Praat tells its file only in its Info.
wav$ = ""
if not done and longSounds
  selectObject: audio
  Info
  info$ = info$ ()
  at = index (info$, newline$ + "File name: ")
  if at > 0
    rest$ = mid$ (info$, at + 12, length (info$))
    wav$ = left$ (rest$, index (rest$ + newline$, newline$) - 1)
  endif
  if wav$ = ""
    @vowelstart_tell: "Find vowel onsets: Praat does not say which file " + audioName$ + " reads."
    done = 1
  endif
endif
if not done
  clearinfo
  @vowelstart_findProgram
  if vowelstart_findProgram.path$ = ""
    @vowelstart_tell: vowelstart_findProgram.missing$
    done = 1
  endif
endif
if not done
  @vowelstart_makeWorkFolder
  if vowelstart_makeWorkFolder.problem$ <> ""
    @vowelstart_tell: vowelstart_makeWorkFolder.problem$
    done = 1
  endif
endif

if not done
  work$ = vowelstart_makeWorkFolder.path$
  if sounds
    wav$ = work$ + "/sound.wav"
    selectObject: audio
    Save as WAV file: wav$
  endif
  selectObject: grid
  Save as text file: work$ + "/grid.TextGrid"

  @vowelstart_recordingLine: vowelstart_findProgram.path$, work$, wav$
  if vowelstart_lineProblem$ = ""
    runSystem_nocheck: vowelstart_line$
  endif

  # The table says what was measured; the copy alone would not (a missing
  # tier still gives a copy, with an empty onset tier). Praat's CSV reader
  # drops the quotes of a message, so the reasons come from the program's
  # own lines on standard error, and the table gives the points that failed.
  rows = -1
  measured = 0
  errorRows$ = ""
  if fileReadable (work$ + "/table.csv")
    table = Read Table from comma-separated file: work$ + "/table.csv"
    rows = Get number of rows
    for row to rows
      status$ = Get value: row, "status"
      point$ = Get value: row, "point"
      if status$ = "ok"
        measured = measured + 1
      elsif point$ <> ""
        label$ = Get value: row, "label"
        message$ = Get value: row, "message"
        errorRows$ = errorRows$ + "error: " + label$ + " at " + point$ + " s: " + message$ + newline$
      endif
    endfor
    removeObject: table
  endif
  # The program names the files of the work folder as it was given them;
  # the user knows them as Praat's objects.
  @vowelstart_errorLines: work$ + "/err.txt", 20
  @vowelstart_asGiven: work$ + "/grid.TextGrid"
  savedGrid$ = vowelstart_asGiven.path$
  @vowelstart_asGiven: work$ + "/sound.wav"
  savedSound$ = vowelstart_asGiven.path$
  said$ = vowelstart_errorLines.text$
  said$ = replace$ (said$, savedGrid$, "TextGrid " + gridName$, 0)
  said$ = replace$ (said$, savedSound$, audioName$, 0)
  said$ = replace$ (said$, "vowelstart-corpus: ", "", 0)
  first$ = vowelstart_errorLines.first$
  first$ = replace$ (first$, savedGrid$, "TextGrid " + gridName$, 0)
  first$ = replace$ (first$, savedSound$, audioName$, 0)
  result = 0
  if measured > 0 and fileReadable (work$ + "/copies/grid.TextGrid")
    result = Read from file: work$ + "/copies/grid.TextGrid"
    Rename: gridName$ + "_onsets"
  endif
  @vowelstart_removeWorkFolder: work$, "grid.TextGrid"

  if result
    appendInfo: said$, errorRows$
    summary$ = replace$ (vowelstart_errorLines.summary$, "vowelstart-corpus: ", "", 1)
    appendInfoLine: gridName$, "_onsets: ", summary$
    selectObject: audio, result
    if vs_open
      View & Edit
    endif
  else
    if vowelstart_lineProblem$ <> ""
      why$ = vowelstart_lineProblem$
    elsif rows < 0
      why$ = "vowelstart-corpus wrote no table: " + first$
    elsif rows = 0 and vs_points = 2
      why$ = "the TextGrid's point tier '" + vs_tier$ + "' has no points."
    elsif rows = 0
      why$ = "no label of tier '" + vs_tier$ + "' is a vowel of the set chosen."
    else
      why$ = first$
    endif
    selectObject: audio, grid
    @vowelstart_tell: "No vowel onset was measured: " + why$
    appendInfo: said$
  endif
endif
