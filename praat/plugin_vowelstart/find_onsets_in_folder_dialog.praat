# The menu command "Find vowel onsets in folder...": the form of
# find_onsets_in_folder.praat, filled with the settings of the last run
# (kept across Praat sessions); an empty folder is asked for.
include vowelstart.proc

@vowelstart_loadSettings
beginPause: "Find vowel onsets in folder"
  comment: "Recordings (WAV) with a TextGrid beside each, in this folder and below"
  sentence: "Corpus folder", vs_corpus$
  comment: "Where the TextGrid copies with the onsets go, and the table"
  sentence: "Output folder", vs_output$
  comment: "Which points"
  optionMenu: "Points", vs_points
    option: "Vowels of an interval tier"
    option: "Points of a point tier"
  sentence: "Tier", vs_tier$
  optionMenu: "Vowels", vs_vowels
    option: "ARPABET and IPA"
    option: "ARPABET"
    option: "IPA"
    option: "Regular expression"
  sentence: "Regular expression", vs_regex$
  real: "Position in vowel", vs_at
  comment: "The search"
  optionMenu: "Setting", vs_setting
    option: "Recommended (--recommended)"
    option: "Defaults (-l 4096 -t 0.8)"
    option: "Every option below"
  natural: "Frame length", vs_l
  natural: "Frame period", vs_p
  natural: "MFCC dimension", vs_m
  positive: "Threshold coefficient", vs_t
  natural: "Wide search range", vs_s1
  natural: "Narrow search range", vs_s2
  boolean: "Refine", vs_r
  comment: "The result"
  sentence: "Onset tier", vs_onset$
  integer: "Workers (0 = one per processor)", vs_workers
clicked = endPause: "Cancel", "OK", 2, 1
if clicked = 2
  if corpus_folder$ = ""
    corpus_folder$ = chooseDirectory$: "The corpus folder"
  endif
  if corpus_folder$ <> "" and output_folder$ = ""
    output_folder$ = chooseDirectory$: "The output folder"
  endif
  if corpus_folder$ <> "" and output_folder$ <> ""
    @vowelstart_fromForm
    vs_corpus$ = corpus_folder$
    vs_output$ = output_folder$
    vs_workers = workers
    @vowelstart_saveSettings
    runScript: "find_onsets_in_folder.praat", corpus_folder$, output_folder$, points$, tier$,
    ... vowels$, regular_expression$, position_in_vowel, setting$, frame_length, frame_period,
    ... mFCC_dimension, threshold_coefficient, wide_search_range, narrow_search_range, refine,
    ... onset_tier$, workers
  endif
endif
