# Vowel onsets of natural recordings measured from the signal, for
# natural_corpus.py. Run headless:
#
#   praat --no-pref-files --run natural_truth.praat MODE WAVFILE
#
# MODE:
#   longest  one vowel: the longest voiced stretch of the pitch track
#   all      every voiced stretch of the pitch track (words and sentences),
#            stretches less than 20 ms apart joined
#
# The pitch track is To Pitch (cc) with 1 ms steps, 75 to 600 Hz, the other
# arguments at Praat's standard values; the pulses To PointProcess (periodic,
# cc), 75 to 600 Hz. Per stretch it prints one line of tab-separated fields:
#
#   start end centre onset unguarded rise peak_db pre_db build_ms clipped
#
# start, end: the stretch's first and last voiced frame (s); centre: their
# middle; onset: the first pulse of the run of pulses through the centre (a
# run breaks at a gap over 20 ms), leaving out pulses more than 8 ms before
# the stretch's start, which PointProcess puts into bursts, frication and
# breath; unguarded: the same run without that guard; rise: the steepest
# intensity rise of at least 3 dB from 25 ms into the stretch up to the
# centre, placed half-way up in energy (the rougher onset after voiced
# consonants), or -1; peak_db: the
# stretch's loudest intensity; pre_db: the mean intensity over the 40 ms
# before the onset; build_ms: how long after the onset the intensity first
# comes within 10 dB of the peak; clipped: 1 when samples in the stretch
# reach full scale. An onset that cannot be found is -1.
form Vowel onsets from the signal
    word Mode longest
    sentence Wav_file
endform

if mode$ <> "longest" and mode$ <> "all"
    exitScript: "unknown mode ", mode$
endif
gapLimit = 0.020
guard = 0.008
riseFrom = 0.025
minRiseDb = 3
preSeconds = 0.040
buildDb = 10

# A list of recordings (a file whose name ends in .txt, one path a line) is
# measured in one run, each recording's lines after a line "# PATH".
if endsWith (wav_file$, ".txt")
    list = Read Strings from raw text file: wav_file$
    files = Get number of strings
    for f to files
        selectObject: list
        path$ = Get string: f
        if path$ <> ""
            appendInfoLine: "# ", path$
            @measureFile: path$
        endif
    endfor
else
    @measureFile: wav_file$
endif

procedure measureFile: .path$
    sound = Read from file: .path$
    # A stereo file's first channel, as the program reads it.
    channels = Get number of channels
    if channels > 1
        mono = Extract one channel: 1
        removeObject: sound
        sound = mono
    endif
    selectObject: sound
    pitch = To Pitch (cc): 0.001, 75, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 600
    selectObject: sound
    pulses = To PointProcess (periodic, cc): 75, 600
    selectObject: sound
    intensity = To Intensity: 100, 0.001, "yes"

    # The voiced stretches of the pitch track.
    selectObject: pitch
    frames = Get number of frames
    stretches = 0
    inside = 0
    for frame to frames
        hertz = Get value in frame: frame, "Hertz"
        if hertz <> undefined and not inside
            stretches += 1
            first [stretches] = frame
            inside = 1
        elsif hertz = undefined and inside
            last [stretches] = frame - 1
            inside = 0
        endif
    endfor
    if inside
        last [stretches] = frames
    endif
    # In words and sentences the track drops a frame or two inside a vowel: with
    # mode all, stretches closer than the pulse run's gap count as one.
    if mode$ = "all"
        merged = 0
        for s to stretches
            if merged > 0 and first [s] - last [merged] - 1 <= gapLimit / 0.001
                last [merged] = last [s]
            else
                merged += 1
                first [merged] = first [s]
                last [merged] = last [s]
            endif
        endfor
        stretches = merged
    endif

    if mode$ = "longest"
        longest = 0
        for s to stretches
            if longest = 0
                longest = s
            elsif last [s] - first [s] > last [longest] - first [longest]
                longest = s
            endif
        endfor
        if longest > 0
            @report: longest
        endif
    else
        for s to stretches
            @report: s
        endfor
    endif
    removeObject: sound, pitch, pulses, intensity
endproc

procedure report: .s
    selectObject: pitch
    .start = Get time from frame number: first [.s]
    .end = Get time from frame number: last [.s]
    .centre = (.start + .end) / 2
    @pulseRun: .centre, .start - guard
    .onset = pulseRun.first
    @pulseRun: .centre, -1
    .unguarded = pulseRun.first
    @steepestRise: .start + riseFrom, .centre
    selectObject: intensity
    .peak = Get maximum: .start, .end, "parabolic"
    .pre = undefined
    .build = -1
    if .onset > 0
        .pre = Get mean: .onset - preSeconds, .onset, "energy"
        .build = -1
        .t = .onset
        while .build < 0 and .t <= .end
            .level = Get value at time: .t, "cubic"
            if .level <> undefined and .level >= .peak - buildDb
                .build = 1000 * (.t - .onset)
            endif
            .t += 0.001
        endwhile
    endif
    selectObject: sound
    .most = Get absolute extremum: .start, .end, "none"
    .clipped = .most >= 32767 / 32768
    appendInfoLine: fixed$ (.start, 6), tab$, fixed$ (.end, 6), tab$, fixed$ (.centre, 6), tab$,
    ... fixed$ (.onset, 6), tab$, fixed$ (.unguarded, 6), tab$, fixed$ (steepestRise.time, 6), tab$,
    ... fixed$ (.peak, 2), tab$, fixed$ (.pre, 2), tab$, fixed$ (.build, 0), tab$, .clipped
endproc

# The first pulse of the run through .centre, going back over gaps of at most
# gapLimit and not before .earliest; -1 without a pulse near the centre.
procedure pulseRun: .centre, .earliest
    selectObject: pulses
    .first = -1
    .count = Get number of points
    if .count > 0
        .index = Get nearest index: .centre
        .time = Get time from index: .index
        if abs (.time - .centre) <= gapLimit and .time >= .earliest
            .first = .time
            .going = .index > 1
            while .going
                .before = Get time from index: .index - 1
                .going = .first - .before <= gapLimit and .before >= .earliest
                if .going
                    .index -= 1
                    .first = .before
                    .going = .index > 1
                endif
            endwhile
        endif
    endif
endproc

# The steepest intensity rise between .from and .to (1 ms steps, the slope
# over +-2 ms), if the rise from the lowest level before it to the highest
# after it within that span is at least minRiseDb: the time where it passes
# half-way in energy between the two; else -1.
procedure steepestRise: .from, .to
    selectObject: intensity
    .time = -1
    .best = 0
    .t = .from
    while .t <= .to
        .a = Get value at time: .t - 0.002, "cubic"
        .b = Get value at time: .t + 0.002, "cubic"
        if .a <> undefined and .b <> undefined and .b - .a > .best
            .best = .b - .a
            .at = .t
        endif
        .t += 0.001
    endwhile
    if .best > 0
        .low = Get minimum: .from - riseFrom, .at, "parabolic"
        .lowAt = Get time of minimum: .from - riseFrom, .at, "parabolic"
        .high = Get maximum: .at, .to, "parabolic"
        if .high - .low >= minRiseDb
            # Levels in dB of a smoothed energy rise steepest before the step
            # (by 12 ms for a 20 dB step with this window); half-way in energy
            # is where a step lies.
            .half = 10 * log10 ((10 ^ (.low / 10) + 10 ^ (.high / 10)) / 2)
            .t = .lowAt
            while .time < 0 and .t <= .to
                .level = Get value at time: .t, "cubic"
                if .level <> undefined and .level >= .half
                    .time = .t
                endif
                .t += 0.001
            endwhile
        endif
    endif
endproc
