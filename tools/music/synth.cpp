/*
 * Computes drum one-shots and pitched tones sample by sample in double precision and wraps them as
 * XM instruments. Drums, bell and noise sweep fill a buffer from oscillators, noise and decaying
 * exponentials, then fade its ends. Bass, lead, pad and pluck instead sum harmonics into an attack
 * followed by a loop. Both paths meet in one helper that scales the wave to 16 bits and derives
 * its tuning, and looped sounds get their loop points after that. No state outlives a call, since
 * noise, filters and phases are local to the function that uses them.
 */
#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDrumRate = 44100.0;
constexpr double kToneRate = 44100.0;
constexpr double kC4 = 261.6255653005986;

// Fixed-seed xorshift noise in [-1, 1): the same samples on every run.
struct Noise {
    // Must be seeded with a nonzero value: shifts and xors keep zero at zero, which would turn the
    // noise into a constant -1.
    uint32_t state;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

// Trapezoidal state-variable filter: stays stable at any cutoff below Nyquist,
// which matters for sweeps; the cutoff may change per sample.
struct Svf {
    // Integrator memory carried from one sample to the next, so each filter stage needs its own
    // Svf.
    double ic1 = 0, ic2 = 0;
    double q = 1.0;  // damping: 2 is no resonance, small values ring
    double low = 0, band = 0, high = 0;
    void step(double in, double cutoffHz, double rate) {
        // The tangent grows without bound towards half the sample rate, so the cutoff is capped at
        // 0.45 of the rate.
        const double g = std::tan(kPi * std::min(cutoffHz, rate * 0.45) / rate);
        const double a1 = 1.0 / (1.0 + g * (g + q));
        const double v3 = in - ic2;
        const double v1 = a1 * ic1 + g * a1 * v3;
        const double v2 = ic2 + g * v1;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        band = v1;
        high = in - q * v1 - v2;
    }
};

// Scales to the given peak and rounds to 16 bits.
std::vector<int16_t> normalise(const std::vector<double>& v, double peak) {
    // The tiny starting peak keeps a silent buffer from dividing zero by zero; it simply stays
    // silent.
    double m = 1e-12;
    for (double x : v) m = std::max(m, std::fabs(x));
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = int16_t(std::lround(v[i] / m * peak * 32767.0));
    return out;
}

// Short linear fades at both ends of a one-shot so it starts and stops at rest.
void fadeEnds(std::vector<double>& v, size_t in, size_t out) {
    // The very first and very last samples are multiplied by 0. With in = 8 the factors run 0,
    // 1/8, up to 7/8, and sample 8 is untouched.
    for (size_t i = 0; i < in && i < v.size(); ++i) v[i] *= double(i) / double(in);
    for (size_t i = 0; i < out && i < v.size(); ++i) v[v.size() - 1 - i] *= double(i) / double(out);
}

XmInstrument instrument(const char* name, std::vector<double> wave, double rate, double hz, uint8_t volume) {
    XmInstrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.data = normalise(wave, 0.95);
    ins.sample.volume = volume;
    tuneSample(ins.sample, rate, hz);
    return ins;
}

// A looped tone: `attackCycles` periods whose harmonic amplitudes follow
// amp(h, seconds), then `loopCycles` periods frozen at the last amplitudes,
// which form the loop. Detuned voices complete a whole number of cycles per
// loop (loopCycles + offset), so the loop joins seamlessly.
std::vector<double> tone(int period, int attackCycles, int loopCycles, const std::vector<int>& voiceOffsets,
                         int harmonics, const std::function<double(int, double)>& amp, size_t* loopStart) {
    // A voice with offset k runs at (loopCycles + k) / loopCycles times the base pitch. With 128
    // cycles, an offset of 1 is about 13.5 cents sharp, so more loop cycles allow finer detuning
    // at the cost of a longer sample.
    const size_t loopLength = size_t(period) * size_t(loopCycles);
    const size_t attack = size_t(period) * size_t(attackCycles);
    const double freezeAt = double(attack) / kToneRate;
    std::vector<double> out(attack + loopLength, 0.0);
    std::vector<double> a(size_t(harmonics) + 1);
    for (size_t v = 0; v < voiceOffsets.size(); ++v) {
        // Each voice starts at its own phase so the mix does not peak at n = 0.
        const double cycles = double(loopCycles + voiceOffsets[v]);
        const double phase0 = 2.0 * kPi * double(v) / double(voiceOffsets.size());
        for (size_t n = 0; n < out.size(); ++n) {
            const double t = std::min(double(n) / kToneRate, freezeAt);
            // The amplitudes are evaluated up to and including n == attack, and array a then holds
            // them for the whole loop. With no attack they are evaluated once, at t = 0.
            if (n <= attack) {  // frozen after the attack
                for (int h = 1; h <= harmonics; ++h) a[size_t(h)] = amp(h, t);
            }
            double s = 0;
            for (int h = 1; h <= harmonics; ++h) {
                // Wrapping n is free of jumps because h * cycles is whole. It also means that a
                // window of loopLength samples repeats wherever it begins, so the loop may start
                // at attack even when attack is no multiple of loopLength.
                const double x = 2.0 * kPi * double(h) * cycles * double(n % loopLength) / double(loopLength);
                // Scaling the offset by h shifts the whole voice in time, which keeps its wave
                // shape; the same offset for all harmonics would change it.
                s += a[size_t(h)] * std::sin(x + phase0 * h);
            }
            out[n] += s;
        }
    }
    *loopStart = attack;
    return out;
}

// Everything from loopStart to the end of the data becomes the loop, so the wave must end exactly
// where the loop does. A fade at the tail would be heard on each pass.
XmInstrument loopedInstrument(const char* name, std::vector<double> wave, size_t loopStart, double hz, uint8_t volume) {
    XmInstrument ins = instrument(name, std::move(wave), kToneRate, hz, volume);
    ins.sample.loopStart = uint32_t(loopStart);
    ins.sample.loopLength = uint32_t(ins.sample.data.size() - loopStart);
    return ins;
}

// One-pole low-pass response of harmonic h of f0 at a cutoff, as an amplitude.
double lowPass(double hz, double cutoff) { return 1.0 / std::sqrt(1.0 + std::pow(hz / cutoff, 4.0)); }

}  // namespace

// Works in 1/128 semitones, then splits them into whole semitones and finetune. For an unpitched
// 44100 Hz sample, 12 * log2(44100 / 8363) is 28.78 semitones or 3684 steps, which gives note 28
// and fine 100, then note 29 and fine -28.
void tuneSample(XmSample& sample, double rate, double fundamentalHz) {
    double semis = 12.0 * std::log2(rate / 8363.0);
    // A wave already sounding above C4 needs less transposition, so its distance from C4 is taken
    // off.
    if (fundamentalHz > 0) semis -= 12.0 * std::log2(fundamentalHz / kC4);
    long steps = std::lround(semis * 128.0);
    // Rounds towards minus infinity, where plain division would round towards zero, so fine starts
    // out in 0..127 for negative steps too. One step below zero gives note -1 and fine 127, which
    // then becomes note 0 and fine -1.
    long note = steps >= 0 ? steps / 128 : -((-steps + 127) / 128);
    long fine = steps - note * 128;
    if (fine > 63) {  // finetune is signed: -128..127, keep it small
        fine -= 128;
        note += 1;
    }
    sample.relativeNote = int8_t(std::clamp(note, -96L, 95L));
    sample.finetune = int8_t(fine);
}

XmInstrument makeKick() {
    const size_t n = size_t(0.42 * kDrumRate);
    std::vector<double> v(n);
    Noise noise{0x1234567u};
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kDrumRate;
        // The pitch drops from 466 Hz at the first sample towards 46 Hz. Since it moves, the phase
        // is summed step by step; multiplying the current hz by t would bend the sweep.
        const double hz = 46.0 + 120.0 * std::exp(-t / 0.035) + 300.0 * std::exp(-t / 0.004);
        phase += 2.0 * kPi * hz / kDrumRate;
        const double body = std::sin(phase) * std::exp(-t / 0.22);
        const double click = noise.next() * std::exp(-t / 0.0015) * 0.3;
        v[i] = std::tanh(1.6 * (body + click));
    }
    // The body still has about 15% of its level after 0.42 s, so the tail fade is what prevents a
    // click at the end.
    fadeEnds(v, 8, 600);
    return instrument("kick", v, kDrumRate, 0, 64);
}

XmInstrument makeSnare() {
    const size_t n = size_t(0.3 * kDrumRate);
    std::vector<double> v(n);
    Noise noise{0xBEEF01u};
    Svf band;
    band.q = 0.9;
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kDrumRate;
        // The lower drum tone slides from 225 to 185 Hz, while the upper one stays at 330 Hz and
        // dies sooner.
        p1 += 2.0 * kPi * (185.0 + 40.0 * std::exp(-t / 0.01)) / kDrumRate;
        p2 += 2.0 * kPi * 330.0 / kDrumRate;
        const double body = 0.55 * std::sin(p1) * std::exp(-t / 0.045) + 0.25 * std::sin(p2) * std::exp(-t / 0.03);
        band.step(noise.next(), 4200.0, kDrumRate);
        const double rattle = (band.band * 0.8 + band.high * 0.35) * std::exp(-t / 0.09);
        v[i] = std::tanh(1.3 * (body + rattle));
    }
    fadeEnds(v, 8, 800);
    return instrument("snare", v, kDrumRate, 0, 64);
}

namespace {

// Metallic hat: six detuned square waves plus noise, high-passed twice.
std::vector<double> hat(double seconds, double decay, uint32_t seed) {
    const size_t n = size_t(seconds * kDrumRate);
    std::vector<double> v(n);
    Noise noise{seed};
    static const double ratios[6] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
    double phases[6] = {0, 0, 0, 0, 0, 0};
    Svf hp1, hp2;
    hp1.q = 1.2;
    hp2.q = 1.4;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kDrumRate;
        double metal = 0;
        for (int k = 0; k < 6; ++k) {
            // These phases count cycles, not radians: the fractional part picks the high or low
            // half of the square wave. The fundamentals lie between 634 and 2603 Hz, below the
            // high-pass cutoffs, so mostly their upper harmonics are heard.
            phases[k] += ratios[k] * 317.0 / kDrumRate;
            metal += (phases[k] - std::floor(phases[k]) < 0.5) ? 1.0 : -1.0;
        }
        const double raw = metal / 6.0 * 0.6 + noise.next() * 0.7;
        hp1.step(raw, 7000.0, kDrumRate);
        hp2.step(hp1.high, 8500.0, kDrumRate);
        const double env = std::exp(-t / decay) * (1.0 - std::exp(-t / 0.0006));
        v[i] = hp2.high * env;
    }
    fadeEnds(v, 4, 400);
    return v;
}

}  // namespace

XmInstrument makeClosedHat() { return instrument("closed hat", hat(0.12, 0.022, 0x51u), kDrumRate, 0, 64); }

XmInstrument makeOpenHat() { return instrument("open hat", hat(0.55, 0.16, 0x77u), kDrumRate, 0, 64); }

XmInstrument makeClap() {
    const size_t n = size_t(0.38 * kDrumRate);
    std::vector<double> v(n);
    Noise noise{0xC1A9u};
    Svf band;
    band.q = 0.55;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kDrumRate;
        // Three quick slaps, then the room's tail.
        double env = 0;
        // The slaps start at 0, 11 and 22 ms, the last one loudest, and the tail sets in with it.
        // The envelope may exceed 1 there, because the wave is normalised afterwards.
        for (int k = 0; k < 3; ++k) {
            const double s = t - 0.011 * k;
            if (s >= 0) env += std::exp(-s / 0.0045) * (k == 2 ? 1.0 : 0.8);
        }
        if (t > 0.022) env += 0.8 * std::exp(-(t - 0.022) / 0.1);
        band.step(noise.next(), 1250.0, kDrumRate);
        v[i] = band.band * env;
    }
    fadeEnds(v, 4, 600);
    return instrument("clap", v, kDrumRate, 0, 64);
}

XmInstrument makeBass() {
    // C2 as a 674-sample period at 44.1 kHz (65.43 Hz); tuning trims the rest.
    const int period = 674;
    const double f0 = kToneRate / period;
    size_t loopStart = 0;
    // The cutoff falls from 2580 Hz to about 442 Hz over the 14 attack cycles (0.21 s), and the
    // loop keeps that last, duller spectrum.
    auto amp = [f0](int h, double t) {
        const double cutoff = 380.0 + 2200.0 * std::exp(-t / 0.06);
        double a = lowPass(h * f0, cutoff) / h;
        if (h == 1) a += 0.8;  // sub weight under the saw
        return a;
    };
    auto v = tone(period, 14, 1, {0}, 40, amp, &loopStart);
    // Only the start is faded; the end has to stay as it is for the loop to join.
    for (size_t i = 0; i < 8; ++i) v[i] *= double(i) / 8.0;
    XmInstrument ins = loopedInstrument("bass", v, loopStart, f0, 50);
    ins.volumeEnvelope.points = {{0, 64}, {6, 52}, {24, 40}, {28, 0}};
    // Holds at point 2 (tick 24, value 40) until key-off, then drops to zero in four ticks.
    // Fadeout stays 0, so the closing zero point is what silences the looped sample.
    ins.volumeEnvelope.sustain = 2;
    return ins;
}

XmInstrument makeLead() {
    const int period = 169;  // C4 near 260.9 Hz at 44.1 kHz
    const double f0 = kToneRate / period;
    size_t loopStart = 0;
    // Saw with the odd harmonics lifted: between a saw and a square, bright but round.
    auto amp = [f0](int h, double) { return (h % 2 ? 1.0 : 0.55) / h * lowPass(h * f0, 3600.0); };
    // No attack, so the whole sample is the loop. The voices make 127 and 129 cycles in 0.49 s and
    // therefore beat about four times a second.
    auto v = tone(period, 0, 128, {-1, 1}, 30, amp, &loopStart);
    XmInstrument ins = loopedInstrument("lead", v, loopStart, f0, 64);
    ins.volumeEnvelope.points = {{0, 0}, {2, 64}, {10, 50}, {14, 50}, {22, 0}};
    ins.volumeEnvelope.sustain = 3;
    ins.vibratoType = 0;
    ins.vibratoSweep = 40;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 10;
    return ins;
}

XmInstrument makePad() {
    const int period = 169;
    const double f0 = kToneRate / period;
    size_t loopStart = 0;
    auto amp = [f0](int h, double) { return lowPass(h * f0, 1500.0) / h; };
    // Five voices of 126 to 130 cycles per loop, their phases spread a fifth of a turn apart.
    auto v = tone(period, 0, 128, {0, -1, 1, -2, 2}, 24, amp, &loopStart);
    XmInstrument ins = loopedInstrument("pad", v, loopStart, f0, 64);
    ins.volumeEnvelope.points = {{0, 0}, {18, 56}, {40, 46}, {90, 0}};
    ins.volumeEnvelope.sustain = 2;
    return ins;
}

XmInstrument makePluck() {
    const int period = 84;  // C5 near 525 Hz
    const double f0 = kToneRate / period;
    size_t loopStart = 0;
    auto amp = [f0](int h, double t) { return lowPass(h * f0, 900.0 + 6000.0 * std::exp(-t / 0.05)) / h; };
    auto v = tone(period, 60, 1, {0}, 24, amp, &loopStart);
    for (size_t i = 0; i < 6; ++i) v[i] *= double(i) / 6.0;
    XmInstrument ins = loopedInstrument("pluck", v, loopStart, f0, 64);
    // There is no sustain point, so the note dies away by tick 40 whether or not a key-off
    // arrives.
    ins.volumeEnvelope.points = {{0, 64}, {4, 40}, {12, 18}, {30, 5}, {40, 0}};
    return ins;
}

XmInstrument makeBell() {
    const double rate = 22050.0;
    const double f0 = 523.2511306011972;  // C5
    const size_t n = size_t(1.3 * rate);
    std::vector<double> v(n);
    // The partials are not whole multiples of f0 and share no short period, so the bell is left
    // unlooped and long enough to ring down.
    static const double ratio[5] = {1.0, 2.0, 2.76, 4.07, 5.43};
    static const double level[5] = {1.0, 0.45, 0.35, 0.18, 0.12};
    static const double decay[5] = {0.7, 0.45, 0.3, 0.18, 0.12};
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double s = 0;
        for (int k = 0; k < 5; ++k) s += level[k] * std::exp(-t / decay[k]) * std::sin(2.0 * kPi * f0 * ratio[k] * t);
        v[i] = s;
    }
    fadeEnds(v, 16, 2000);
    return instrument("bell", v, rate, f0, 64);
}

XmInstrument makeNoiseSweep() {
    const double rate = 22050.0;
    const double bar = 4.0 * 60.0 / 116.0;
    const size_t n = size_t(bar * rate);
    std::vector<double> v(n);
    Noise noise{0x5EEDu};
    Svf f;
    for (size_t i = 0; i < n; ++i) {
        const double x = double(i) / double(n);
        f.q = 0.9 - 0.6 * x;
        // The centre rises exponentially from 250 Hz through 1500 Hz at the halfway point towards
        // 9000 Hz, an even climb to the ear, while the falling damping narrows the band.
        f.step(noise.next(), 250.0 * std::pow(36.0, x), rate);
        v[i] = f.band * (0.15 + 0.85 * x * x);
    }
    fadeEnds(v, 200, 300);
    return instrument("noise sweep", v, rate, 0, 64);
}
