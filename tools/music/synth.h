// Instrument synthesis for the composer: drum one-shots and looped tones built
// from oscillators, filtered noise and envelopes, returned as XM instruments.
//
// Contract: every function is deterministic (a fixed-seed noise generator, no
// global state) and returns a complete instrument whose sample is normalised
// to a fixed peak, whose loop (if any) spans whole cycles of every partial so
// that it joins without a click, and whose one-shot tail fades to zero. The
// sample's relative note and finetune make note C-4 play the pitch C4 (261.63
// Hz) for tonal instruments and the sample's own rate for drums. Nothing fails.
#pragma once

#include "tools/music/xm_module.h"

// Sets relativeNote/finetune so that note C-4 plays `rate` samples per second
// of a waveform whose fundamental is `fundamentalHz` at that rate as C4;
// pass fundamentalHz 0 for an unpitched sample (C-4 plays it at `rate`).
void tuneSample(XmSample& sample, double rate, double fundamentalHz);

XmInstrument makeKick();
XmInstrument makeSnare();
XmInstrument makeClosedHat();
XmInstrument makeOpenHat();
XmInstrument makeClap();
XmInstrument makeBass();        // plucked saw bass with a closing filter
XmInstrument makeLead();        // two detuned pulse-saw voices, gentle vibrato
XmInstrument makePad();         // five detuned saws, slow attack and release
XmInstrument makePluck();       // bright arpeggio pluck
XmInstrument makeBell();        // inharmonic partials, one-shot
XmInstrument makeNoiseSweep();  // band-passed noise rising over one bar at 116 BPM
