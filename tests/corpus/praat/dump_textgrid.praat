# Prints a TextGrid as Praat reads it, one tab-separated line per grid, tier,
# interval and point; a line end in a label is written as \n.
form Dump TextGrid
    sentence textgrid_file
endform
tg = Read from file: textgrid_file$
tmin = Get start time
tmax = Get end time
ntiers = Get number of tiers
writeInfoLine: "grid", tab$, tmin, tab$, tmax
for itier to ntiers
    name$ = Get tier name: itier
    isInterval = Is interval tier: itier
    if isInterval
        n = Get number of intervals: itier
        appendInfoLine: "IntervalTier", tab$, itier, tab$, name$
        for i to n
            t1 = Get start time of interval: itier, i
            t2 = Get end time of interval: itier, i
            lab$ = Get label of interval: itier, i
            lab$ = replace$ (lab$, newline$, "\n", 0)
            appendInfoLine: "interval", tab$, i, tab$, t1, tab$, t2, tab$, lab$
        endfor
    else
        n = Get number of points: itier
        appendInfoLine: "TextTier", tab$, itier, tab$, name$
        for i to n
            t = Get time of point: itier, i
            lab$ = Get label of point: itier, i
            lab$ = replace$ (lab$, newline$, "\n", 0)
            appendInfoLine: "point", tab$, i, tab$, t, tab$, lab$
        endfor
    endif
endfor
removeObject: tg
