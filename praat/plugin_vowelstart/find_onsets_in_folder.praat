# Vowel onsets for a whole folder: every WAV with the TextGrid beside it, in
# the folder and below. The copies of the TextGrids, each with a point tier
# of the onsets, and the table (vowel_onsets.csv) go to the output folder;
# the table is read as a Table, the summary goes to the Info window.
form Find vowel onsets in folder
  sentence Corpus_folder
  sentence Output_folder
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
  integer Workers_(0_=_one_per_processor) 0
endform

include vowelstart.proc

@vowelstart_fromForm
done = 0
clearinfo
table$ = output_folder$ + "/vowel_onsets.csv"
if corpus_folder$ = "" or output_folder$ = ""
  @vowelstart_tell: "Find vowel onsets in folder: give both the corpus folder and the output folder."
  done = 1
endif
if not done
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

# How many recordings, before the run: Praat cannot repaint or stop while it
# waits for the program.
if not done
  work$ = vowelstart_makeWorkFolder.path$
  @vowelstart_folderLine: vowelstart_findProgram.path$, work$, corpus_folder$, output_folder$, workers, 1
  recordings = undefined
  if vowelstart_lineProblem$ = ""
    runSystem_nocheck: vowelstart_line$
    if fileReadable (work$ + "/count.txt")
      recordings = number (readFile$ (work$ + "/count.txt"))
    endif
  endif
  @vowelstart_errorLines: work$ + "/count-err.txt", 5
  @vowelstart_removeWorkFolder: work$, ""
  if vowelstart_lineProblem$ <> ""
    @vowelstart_tell: "No vowel onset was measured: " + vowelstart_lineProblem$
    done = 1
  elsif recordings = undefined
    @vowelstart_tell: "No vowel onset was measured: " + vowelstart_errorLines.first$
    done = 1
  elsif recordings = 0
    @vowelstart_tell: "No vowel onset was measured: there is no WAV file in " + corpus_folder$ + " or below."
    done = 1
  else
    appendInfoLine: corpus_folder$, ": ", recordings, " recordings"
    if recordings > 10
      pauseScript: corpus_folder$ + " holds " + string$ (recordings) + " recordings. While they are measured, Praat's windows will not respond, and the run cannot be stopped."
    endif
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
  createDirectory: output_folder$
  @vowelstart_folderLine: vowelstart_findProgram.path$, work$, corpus_folder$, output_folder$, workers, 0
  runSystem_nocheck: vowelstart_line$
  @vowelstart_errorLines: work$ + "/err.txt", 50
  @vowelstart_removeWorkFolder: work$, ""

  # The table says what was measured; a copy is written even where a tier
  # was missing.
  rows = -1
  measured = 0
  if fileReadable (table$)
    table = Read Table from comma-separated file: table$
    Rename: "vowel_onsets"
    rows = Get number of rows
    for row to rows
      status$ = Get value: row, "status"
      if status$ = "ok"
        measured = measured + 1
      endif
    endfor
  endif
  # The program's own lines, one per recording that failed: Praat's CSV
  # reader drops the quotes of the table's messages.
  appendInfo: replace$ (vowelstart_errorLines.text$, "vowelstart-corpus: ", "", 0)
  if vowelstart_errorLines.summary$ <> ""
    appendInfoLine: replace$ (vowelstart_errorLines.summary$, "vowelstart-corpus: ", "", 1)
  endif
  if rows >= 0
    appendInfoLine: "The table: ", table$
    appendInfoLine: "The TextGrids with the onsets: ", output_folder$
    selectObject: table
  endif
  if measured = 0
    if rows < 0
      why$ = "vowelstart-corpus wrote no table: " + vowelstart_errorLines.first$
    elsif rows = 0
      why$ = "no TextGrid has a vowel on tier '" + vs_tier$ + "'."
    else
      why$ = vowelstart_errorLines.first$
    endif
    @vowelstart_tell: "No vowel onset was measured: " + why$
  endif
endif
