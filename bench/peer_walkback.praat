# Vowel onsets the way a Praat user finds them: walk back in time from a point
# inside each vowel to where the vowel stops. For bench/accuracy.py --peer.
#
#   praat --no-pref-files --run peer_walkback.praat METHOD WAVFILE "P1 P2 ..."
#
# METHOD:
#   pitch      back while the pitch track is voiced (To Pitch, 1 ms steps,
#              75 to 600 Hz)
#   intensity  back while the intensity (To Intensity, 100 Hz, 1 ms steps)
#              stays within 10 dB of its value at the point
#   pitch10db  back while both hold: the pitch walk, stopped where the
#              intensity falls more than 10 dB below the point's
# Prints one onset per point, in seconds, in the order given. A point that is
# not voiced (pitch methods) is its own onset.
form Vowel onsets by walking back from points inside vowels
    word Method pitch
    sentence Wav_file
    sentence Points
endform

if method$ <> "pitch" and method$ <> "intensity" and method$ <> "pitch10db"
    exitScript: "unknown method ", method$
endif
dropDb = 10
sound = Read from file: wav_file$
if method$ <> "intensity"
    selectObject: sound
    pitch = To Pitch: 0.001, 75, 600
endif
if method$ <> "pitch"
    selectObject: sound
    intensity = To Intensity: 100, 0.001, "yes"
endif

points$# = splitByWhitespace$# (points$)
for i to size (points$#)
    point = number (points$# [i])
    if method$ = "intensity"
        @intensityWalk: point
        onset = intensityWalk.onset
    else
        @pitchWalk: point
        onset = pitchWalk.onset
    endif
    appendInfoLine: fixed$ (onset, 6)
endfor

# The earliest frame of the run of frames, back from the point's, whose
# intensity stays at or above the point's less dropDb.
procedure intensityWalk: .point
    selectObject: intensity
    .floor = Get value at time: .point, "cubic"
    .floor -= dropDb
    .frames = Get number of frames
    .frame = Get frame number from time: .point
    .frame = max (1, min (round (.frame), .frames))
    .onset = Get time from frame number: .frame
    .going = .frame > 1
    while .going
        .level = Get value in frame: .frame - 1
        .going = .level <> undefined and .level >= .floor
        if .going
            .frame -= 1
            .onset = Get time from frame number: .frame
            .going = .frame > 1
        endif
    endwhile
endproc

# The earliest frame of the run of voiced frames back from the point's; with
# pitch10db, also at or above the point's intensity less dropDb.
procedure pitchWalk: .point
    if method$ = "pitch10db"
        selectObject: intensity
        .floor = Get value at time: .point, "cubic"
        .floor -= dropDb
    endif
    selectObject: pitch
    .frames = Get number of frames
    .frame = Get frame number from time: .point
    .frame = max (1, min (round (.frame), .frames))
    .onset = .point
    .hertz = Get value in frame: .frame, "Hertz"
    .going = .hertz <> undefined
    while .going
        .onset = Get time from frame number: .frame
        .going = 0
        if .frame > 1
            .hertz = Get value in frame: .frame - 1, "Hertz"
            .going = .hertz <> undefined
            if .going and method$ = "pitch10db"
                .time = Get time from frame number: .frame - 1
                selectObject: intensity
                .level = Get value at time: .time, "cubic"
                selectObject: pitch
                .going = .level <> undefined and .level >= .floor
            endif
        endif
        if .going
            .frame -= 1
        endif
    endwhile
endproc
