/*
 * Turns module bytes into 16-bit stereo through libopenmpt, converts such audio to another rate as
 * floats, and measures its peak. The resampler first tabulates its filter, then computes each
 * output frame as a weighted sum of the input frames around it.
 */
#include "tools/music/render.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool renderModule(const std::vector<uint8_t>& module, int rate, std::vector<int16_t>& stereo) {
    // Cleared before loading, so a failed load leaves no earlier audio behind.
    stereo.clear();
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr,
                                                             nullptr, &error, nullptr, nullptr);
    if (!mod) return false;
    openmpt_module_set_repeat_count(mod, 0);
    // With "stop", reads return 0 frames once the song has ended, which is what ends the loop
    // below.
    openmpt_module_ctl_set_text(mod, "play.at_end", "stop");
    // The default dither draws random noise: renders would differ run to run.
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    std::vector<int16_t> buffer(2 * 4096);
    for (;;) {
        const size_t frames = openmpt_module_read_interleaved_stereo(mod, rate, 4096, buffer.data());
        if (frames == 0) break;
        stereo.insert(stereo.end(), buffer.begin(), buffer.begin() + long(2 * frames));
    }
    openmpt_module_destroy(mod);
    return true;
}

std::vector<float> resampleStereo(const std::vector<int16_t>& stereo, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) return {};
    // A Blackman-windowed sinc of 2 * kTaps input samples, tabulated at
    // kPhases fractional offsets and interpolated between them.
    constexpr int kTaps = 16;
    constexpr int kPhases = 1024;
    constexpr double kPi = 3.14159265358979323846;
    // The cutoff is relative to the input's Nyquist frequency and follows the lower of the two
    // rates, so that converting downwards does not alias. From 44080 to 44100 Hz the ratio is
    // capped at 1 and the cutoff is 0.94.
    const double cutoff = 0.94 * std::min(1.0, double(toRate) / double(fromRate));
    // One row more than kPhases, because interpolation at the last phase, 1023, also reads row
    // 1024.
    std::vector<double> table(size_t(kPhases + 1) * 2 * kTaps);
    for (int ph = 0; ph <= kPhases; ++ph) {
        const double frac = double(ph) / kPhases;
        for (int k = 0; k < 2 * kTaps; ++k) {
            const double x = double(k - kTaps + 1) - frac;  // distance from the output point
            const double w = 0.42 + 0.5 * std::cos(kPi * x / kTaps) + 0.08 * std::cos(2.0 * kPi * x / kTaps);
            const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * cutoff * x) / (kPi * cutoff * x);
            // The outermost tap can lie exactly kTaps away, where the window ends, so its weight
            // is set to zero.
            table[size_t(ph) * 2 * kTaps + size_t(k)] = std::fabs(x) >= kTaps ? 0.0 : cutoff * sinc * w;
        }
    }
    const long inFrames = long(stereo.size() / 2);
    // The product is taken in 64 bits, since frames times rate soon exceeds a 32-bit long; the
    // division drops a partial last frame.
    const long outFrames = long((int64_t(inFrames) * toRate) / fromRate);
    std::vector<float> out(size_t(outFrames) * 2);
    for (long j = 0; j < outFrames; ++j) {
        // Exact integer position: j * fromRate / toRate input frames.
        const int64_t num = int64_t(j) * fromRate;
        // Splits the position into a whole input frame, a table row and a remainder. From 44080 to
        // 44100 Hz, j = 1 gives base 0 and frac about 1023.54, hence row 1023 and t about 0.54.
        const long base = long(num / toRate);
        const double frac = double(num % toRate) / double(toRate) * kPhases;
        const int ph = int(frac);
        const double t = frac - ph;
        const double* a = &table[size_t(ph) * 2 * kTaps];
        const double* b = a + 2 * kTaps;
        double left = 0, right = 0;
        for (int k = 0; k < 2 * kTaps; ++k) {
            const long i = base + k - kTaps + 1;
            // Frames beyond either end count as silence.
            if (i < 0 || i >= inFrames) continue;
            const double h = a[k] + (b[k] - a[k]) * t;
            left += h * stereo[size_t(2 * i)];
            right += h * stereo[size_t(2 * i + 1)];
        }
        out[size_t(2 * j)] = float(left / 32768.0);
        out[size_t(2 * j + 1)] = float(right / 32768.0);
    }
    return out;
}

int peakLevel(const std::vector<int16_t>& samples) {
    int peak = 0;
    // Widening to int first lets -32768 yield 32768, which int16_t cannot hold.
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}
