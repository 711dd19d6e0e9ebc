# A picture for checking a vowel onset by eye: the waveform above, the
# spectrogram (0-5 kHz) below, the pulses as ticks, from FROM to TO seconds.
# Lines: the truth (red), the other onset (blue, e.g. a walk-back or the
# program's), the pitch track's stretch start (green) and the point (black).
#
#   praat --no-pref-files --run natural_picture.praat WAV FROM TO TRUTH OTHER STRETCH POINT TITLE PNG
form Picture of a vowel onset
    sentence Wav_file
    real Left_time 0
    real Right_time 0.3
    real Truth 0.1
    real Other 0.1
    real Stretch 0.1
    real Point 0.2
    sentence Title
    sentence Png_file
endform

sound = Read from file: wav_file$
channels = Get number of channels
if channels > 1
    mono = Extract one channel: 1
    removeObject: sound
    sound = mono
endif
selectObject: sound
part = Extract part: left_time, right_time, "rectangular", 1, "yes"
selectObject: sound
pulses = To PointProcess (periodic, cc): 75, 600
selectObject: part
spectrogram = To Spectrogram: 0.005, 5000, 0.002, 20, "Gaussian"

Erase all
Font size: 9
Select outer viewport: 0, 7, 0, 2.2
selectObject: part
low = Get minimum: 0, 0, "none"
high = Get maximum: 0, 0, "none"
Colour: "Silver"
selectObject: pulses
Draw: left_time, right_time, "no"
Colour: "Black"
selectObject: part
Draw: left_time, right_time, low, high, "yes", "Curve"
Text top: "no", title$
@lines: low, high
Select outer viewport: 0, 7, 2.0, 4.2
selectObject: spectrogram
Paint: left_time, right_time, 0, 5000, 100, "yes", 50, 6, 0, "yes"
@lines: 0, 5000
Select outer viewport: 0, 7, 0, 4.2
Save as 300-dpi PNG file: png_file$

procedure lines: .low, .high
    Line width: 2
    Colour: "Green"
    @mark: stretch, .low, .high
    Colour: "Blue"
    @mark: other, .low, .high
    Colour: "Red"
    @mark: truth, .low, .high
    Colour: "Black"
    @mark: point, .low, .high
    Line width: 1
endproc

procedure mark: .t, .low, .high
    if .t >= left_time and .t <= right_time
        Draw line: .t, .low, .t, .high
    endif
endproc
