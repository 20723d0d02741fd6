#include "tools/music/score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/music/synth.h"

namespace {

XmCell* cellAt(XmPattern& p, int channels, int channel, int row) {
    if (row < 0 || row >= p.rows || channel < 0 || channel >= channels) return nullptr;
    return &p.cells[size_t(row) * size_t(channels) + size_t(channel)];
}

uint8_t volumeColumn(int volume) { return volume > 0 ? uint8_t(0x10 + (volume > 64 ? 64 : volume)) : 0; }

void put(XmPattern& p, int channels, int channel, int row, int note, int instrument, int volume) {
    if (XmCell* c = cellAt(p, channels, channel, row)) {
        c->note = uint8_t(note);
        c->instrument = uint8_t(instrument);
        c->volume = volumeColumn(volume);
    }
}

void release(XmPattern& p, int channels, int channel, int row) {
    XmCell* c = cellAt(p, channels, channel, row);
    if (c && c->note == 0) c->note = kXmKeyOff;
}

void effect(XmPattern& p, int channels, int channel, int row, uint8_t command, uint8_t param) {
    if (XmCell* c = cellAt(p, channels, channel, row)) {
        c->effect = command;
        c->param = param;
    }
}

}  // namespace

int noteNumber(std::string_view name) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        std::fprintf(stderr, "make_music: bad note '%.*s'\n", int(name.size()), name.data());
        std::abort();
    }
    int semitone = base[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') semitone += 1, ++i;
    else if (name[i] == 'b') semitone -= 1, ++i;
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '7') {
        std::fprintf(stderr, "make_music: bad note '%.*s'\n", int(name.size()), name.data());
        std::abort();
    }
    return (name[i] - '0') * 12 + semitone + 1;
}

void hits(XmPattern& p, int channels, int channel, int row, int instrument, std::string_view steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        int volume = 0;
        switch (steps[i]) {
            case 'X': volume = 64; break;
            case 'x': volume = 46; break;
            case 'o': volume = 30; break;
            case 'g': volume = 18; break;
            default: continue;
        }
        put(p, channels, channel, row + int(i), noteNumber("C4"), instrument, volume);
    }
}

int phrase(XmPattern& p, int channels, int channel, int row, int instrument, std::string_view text, int volume) {
    struct Token {
        std::string note;
        int length;
        bool tie;
    };
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        const size_t colon = text.find(':', i);
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        if (colon == std::string_view::npos || colon > end) {
            std::fprintf(stderr, "make_music: bad token in '%.*s'\n", int(text.size()), text.data());
            std::abort();
        }
        Token t{std::string(text.substr(i, colon - i)),
                std::atoi(std::string(text.substr(colon + 1, end - colon - 1)).c_str()), text[end - 1] == '~'};
        tokens.push_back(t);
        i = end;
    }
    int at = row;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.note != "-") {
            put(p, channels, channel, at, noteNumber(t.note), instrument, volume);
            const bool nextIsNote = k + 1 < tokens.size() && tokens[k + 1].note != "-";
            if (!t.tie && !nextIsNote) release(p, channels, channel, at + t.length);
        }
        at += t.length;
    }
    return at;
}

namespace {

constexpr int kChannels = 24;

// Instrument numbers, in the order the module lists them.
enum Instrument {
    kKick = 1,
    kSnare,
    kClosedHat,
    kOpenHat,
    kClap,
    kBass,
    kLead,
    kPad,
    kPluck,
    kBell,
    kSweep,
};

// Channels.
enum Channel {
    chKick = 0,
    chClap,
    chSnare,
    chClosedHat,
    chOpenHat,
    chBass,
    chPad1,
    chPad2,
    chPad3,
    chArp,
    chLead,
    chEcho,
    chBell,
    chSweep,
    chTempo1 = 22,
    chTempo2 = 23,
};

std::vector<XmInstrument> instruments() {
    return {makeKick(), makeSnare(), makeClosedHat(), makeOpenHat(), makeClap(),      makeBass(),
            makeLead(), makePad(),   makePluck(),     makeBell(),    makeNoiseSweep()};
}

struct Chord {
    const char* pad[3];
    const char* bass;  // root, low octave
    const char* arp[4];
};

// Bass line over a bar from a step string: 'R' root, 'O' octave up, 'F' fifth
// up, anything else silent; each note is released one step later if the next
// step is silent.
void bassBar(XmPattern& p, int row, const Chord& c, std::string_view steps, int volume = 0) {
    const int root = noteNumber(c.bass);
    for (size_t i = 0; i < steps.size(); ++i) {
        int note = 0;
        if (steps[i] == 'R') note = root;
        else if (steps[i] == 'O') note = root + 12;
        else if (steps[i] == 'F') note = root + 7;
        if (!note) continue;
        put(p, kChannels, chBass, row + int(i), note, kBass, volume);
        if (i + 1 >= steps.size() || steps[i + 1] == '.') release(p, kChannels, chBass, row + int(i) + 1);
    }
}

// Pad chord held from `row`; voices whose note does not change from `previous`
// keep sounding instead of restarting their attack.
void padChord(XmPattern& p, int row, const Chord& c, const Chord* previous, int volume) {
    for (int v = 0; v < 3; ++v) {
        if (previous && std::string_view(previous->pad[v]) == c.pad[v]) continue;
        put(p, kChannels, chPad1 + v, row, noteNumber(c.pad[v]), kPad, volume);
    }
}

void padRelease(XmPattern& p, int row) {
    for (int v = 0; v < 3; ++v) release(p, kChannels, chPad1 + v, row);
}

// Arpeggio over `steps` rows: indexes into the chord's four arpeggio notes.
void arp(XmPattern& p, int row, const Chord& c, std::string_view order, int volume) {
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] < '0' || order[i] > '3') continue;
        put(p, kChannels, chArp, row + int(i), noteNumber(c.arp[order[i] - '0']), kPluck, volume);
    }
}

// The lead line and its softer echo a dotted eighth (three rows) later.
// Returns where the line ends counted from the pattern's end: 0 or more when
// its release falls into the next pattern.
int lead(XmPattern& p, int row, std::string_view text, int volume) {
    const int end = phrase(p, kChannels, chLead, row, kLead, text, volume);
    phrase(p, kChannels, chEcho, row + 3, kLead, text, volume * 2 / 5);
    return end - p.rows;
}

// Places the releases of a line from the previous pattern that ended `spill`
// rows into this one (see lead), unless a new note already sits there; without
// them the last note would sound on until the lead's next entry. kNoLead: the
// previous pattern had no lead line.
constexpr int kNoLead = -1000;

void releaseLead(XmPattern& p, int spill) {
    if (spill == kNoLead) return;
    if (spill >= 0) release(p, kChannels, chLead, spill);
    if (spill + 3 >= 0) release(p, kChannels, chEcho, spill + 3);
}

// A one-step note on the last row of a pattern is released on the first row
// of the next one in the song, where its own line could not reach.
void releaseAcrossPatterns(XmModule& m, int channel) {
    for (size_t i = 0; i + 1 < m.orders.size(); ++i) {
        XmPattern& from = m.patterns[m.orders[i]];
        XmPattern& to = m.patterns[m.orders[i + 1]];
        const XmCell* last = cellAt(from, kChannels, channel, from.rows - 1);
        if (last->note != 0 && last->note != kXmKeyOff) release(to, kChannels, channel, 0);
    }
}

// Spreads the mix across the stereo field. XM resets a channel's panning to
// the sample's own with every instrument number, so each note carries its
// panning (effect 8xx) where the effect column is free. The arpeggio swaps
// sides from one step to the next.
void spreadStereo(XmModule& m) {
    uint8_t pan[kChannels];
    for (uint8_t& v : pan) v = 128;
    pan[chClosedHat] = 164;
    pan[chOpenHat] = 96;
    pan[chPad1] = 72;
    pan[chPad3] = 184;
    pan[chLead] = 116;
    pan[chEcho] = 196;
    pan[chBell] = 84;
    for (XmPattern& p : m.patterns) {
        for (int row = 0; row < p.rows; ++row) {
            for (int ch = 0; ch < kChannels; ++ch) {
                XmCell* c = cellAt(p, kChannels, ch, row);
                if (c->note == 0 || c->note == kXmKeyOff || c->effect || c->param) continue;
                const uint8_t v = ch == chArp ? (row % 2 ? 176 : 80) : pan[ch];
                if (v == 128) continue;
                c->effect = 0x08;
                c->param = v;
            }
        }
    }
}

// Ducks the pad under each kick of the pattern and lets it swell back over the
// next two rows (the pumping of a side-chained pad): the volume drops to a
// third on the kick's row, slides up on every tick of the next two rows (the
// volume column's 0x7x, five ticks a row at speed 6) and is set back to
// `volume` on the third row.
void pumpPads(XmPattern& p, int volume) {
    const int low = volume / 3;
    const int perTick = std::clamp(int(std::lround((volume - low) / 10.0)), 1, 15);
    for (int row = 0; row < p.rows; ++row) {
        const XmCell* kick = cellAt(p, kChannels, chKick, row);
        if (!kick || kick->note == 0) continue;
        for (int ch = chPad1; ch <= chPad3; ++ch) {
            XmCell* c = cellAt(p, kChannels, ch, row);
            if (c->note == kXmKeyOff) continue;
            c->volume = volumeColumn(low);
            for (int k = 1; k <= 3; ++k) {
                XmCell* next = cellAt(p, kChannels, ch, row + k);
                if (!next || next->note || next->volume) break;
                next->volume = k < 3 ? uint8_t(0x70 + perTick) : volumeColumn(volume);
            }
        }
    }
}

void setTempo(XmPattern& p) {
    effect(p, kChannels, chTempo1, 0, 0x0F, 6);    // 6 ticks per row
    effect(p, kChannels, chTempo2, 0, 0x0F, 116);  // 116 BPM: 4 rows per beat
}

// The opening's chords.
const Chord kAmO{{"A3", "C4", "E4"}, "A1", {"A4", "C5", "E5", "A5"}};
const Chord kFO{{"A3", "C4", "F4"}, "F1", {"A4", "C5", "F5", "A5"}};
const Chord kCO{{"G3", "C4", "E4"}, "C2", {"G4", "C5", "E5", "G5"}};
const Chord kGO{{"G3", "B3", "D4"}, "G1", {"G4", "B4", "D5", "G5"}};

// The closing's chords.
const Chord kFC{{"A3", "C4", "F4"}, "F1", {"F4", "A4", "C5", "F5"}};
const Chord kGC{{"B3", "D4", "G4"}, "G1", {"G4", "B4", "D5", "G5"}};
const Chord kEmC{{"B3", "E4", "G4"}, "E1", {"G4", "B4", "E5", "G5"}};
const Chord kAmC{{"C4", "E4", "A4"}, "A1", {"A4", "C5", "E5", "A5"}};

// The header both pieces share: 24 channels, speed 4 at 120 BPM in the header
// (row 0 sets the real tempo), the linear frequency table, our instruments.
XmModule partyModule(const char* title) {
    XmModule m;
    m.title = title;
    m.tracker = "make_music";
    m.channels = kChannels;
    m.defaultSpeed = 4;
    m.defaultBpm = 120;
    m.linearFrequencies = true;
    m.instruments = instruments();
    return m;
}

}  // namespace

// The opening: A minor, Am F C G one chord per bar, 116 BPM, 4 bars a pattern.
//   order 0  0.0 s  intro: pad, bell, arpeggio fading in, hats, rising sweep, roll
//   order 1  8.3 s  build: four-on-the-floor, claps, bass, arpeggio
//   order 2 16.6 s  main: the lead melody with its echo over everything
//   order 3 24.8 s  cadence F-G, final A minor hit on beat 52 (26.9 s), ringing
//                    into the show's fade (27.4-27.9 s); then silence
//   orders 4-32     silent patterns, so the module (the show's clock) runs on
XmModule composeOpening() {
    XmModule m = partyModule("Party opening");
    m.patterns.assign(32, makeXmPattern(64, kChannels));
    for (int i = 0; i < 32; ++i) m.orders.push_back(uint8_t(i));
    m.orders.push_back(31);

    const Chord* prog[4] = {&kAmO, &kFO, &kCO, &kGO};
    const std::string_view arpOrder = "0123210123210123";
    int spill = kNoLead;  // where the lead of the previous pattern ends in the next

    // Intro.
    {
        XmPattern& p = m.patterns[0];
        setTempo(p);
        for (int b = 0; b < 4; ++b) {
            const int r = b * kRowsPerBar;
            padChord(p, r, *prog[b], b ? prog[b - 1] : nullptr, 40);
            if (b >= 1) arp(p, r, *prog[b], arpOrder, 14 + 12 * b);
        }
        phrase(p, kChannels, chBell, 0, kBell, "A5:6 E5:4 C5:6 A5:6 F5:4 C5:6 G5:6 E5:4 C5:6 G5:6 D5:4 B4:6", 36);
        hits(p, kChannels, chKick, 0, kKick, "X...............X...............X...............X.......X.......");
        hits(p, kChannels, chClosedHat, 32, kClosedHat, "..o...o...o...o...x...x...x.x.x.");
        put(p, kChannels, chSweep, 32, noteNumber("C3"), kSweep, 40);
        hits(p, kChannels, chSnare, 56, kSnare, "gogoxoxX");
    }
    // Build.
    {
        XmPattern& p = m.patterns[1];
        for (int b = 0; b < 4; ++b) {
            const int r = b * kRowsPerBar;
            padChord(p, r, *prog[b], prog[(b + 3) % 4], 40);
            arp(p, r, *prog[b], arpOrder, 44);
            bassBar(p, r, *prog[b], "R..R..R.R..R..RO");
            hits(p, kChannels, chKick, r, kKick, b < 3 ? "X...X...X...X..." : "X...X...X...X.X.");
            hits(p, kChannels, chClap, r, kClap, "....X.......X...");
            hits(p, kChannels, chClosedHat, r, kClosedHat, "o.x.o.x.o.x.o.xo");
            hits(p, kChannels, chOpenHat, r, kOpenHat, "..o...o...o...o.");
        }
        put(p, kChannels, chSweep, 48, noteNumber("C4"), kSweep, 44);
        hits(p, kChannels, chSnare, 56, kSnare, "oxoxxXXX");
        pumpPads(p, 40);
    }
    // Main: the melody.
    {
        XmPattern& p = m.patterns[2];
        for (int b = 0; b < 4; ++b) {
            const int r = b * kRowsPerBar;
            padChord(p, r, *prog[b], prog[(b + 3) % 4], 40);
            arp(p, r, *prog[b], arpOrder, 30);
            bassBar(p, r, *prog[b], "R..R..R.R..R..RO");
            hits(p, kChannels, chKick, r, kKick, "X...X...X...X...");
            hits(p, kChannels, chClap, r, kClap, "....X.......X...");
            hits(p, kChannels, chClosedHat, r, kClosedHat, "xgxgxgxgxgxgxgxo");
            hits(p, kChannels, chOpenHat, r, kOpenHat, "..x...x...x...x.");
        }
        put(p, kChannels, chBell, 0, noteNumber("A5"), kBell, 40);
        hits(p, kChannels, chSnare, 60, kSnare, "goxX");
        spill = lead(p, 0,
                     "E5:4 C5:2 D5:2 E5:4 A5:2 G5:2 "
                     "F5:6 E5:2 C5:4 A4:4 "
                     "G4:2 C5:2 E5:4 G5:4 E5:2 D5:2 "
                     "D5:6 C5:2 B4:4 G4:2 B4:2",
                     52);
        pumpPads(p, 40);
    }
    // Cadence and final hit on beat 52, then silence.
    {
        XmPattern& p = m.patterns[3];
        releaseLead(p, spill);
        padChord(p, 0, kFO, &kGO, 34);
        padChord(p, 8, kGO, &kFO, 34);
        arp(p, 0, kFO, "01232101", 30);
        arp(p, 8, kGO, "01232101", 30);
        bassBar(p, 0, kFO, "R..R..R.");
        bassBar(p, 8, kGO, "R..R..RO");
        hits(p, kChannels, chKick, 0, kKick, "X...X...X...X...");
        hits(p, kChannels, chClap, 0, kClap, "....X.......X...");
        hits(p, kChannels, chClosedHat, 0, kClosedHat, "xgxgxgxgxgxg....");
        hits(p, kChannels, chSnare, 12, kSnare, "oxxX");
        lead(p, 0, "A5:2 G5:2 F5:2 E5:2 D5:4 E5:2 B4:2 A4:14", 52);
        // Beat 52: everything lands on A minor and rings out.
        padChord(p, 16, kAmO, &kGO, 40);
        padRelease(p, 32);
        put(p, kChannels, chBass, 16, noteNumber("A1"), kBass, 0);
        release(p, kChannels, chBass, 28);
        hits(p, kChannels, chKick, 16, kKick, "X");
        hits(p, kChannels, chClap, 16, kClap, "X");
        hits(p, kChannels, chOpenHat, 16, kOpenHat, "X");
        put(p, kChannels, chBell, 16, noteNumber("A5"), kBell, 44);
        put(p, kChannels, chArp, 16, noteNumber("A4"), kPluck, 40);
    }
    releaseAcrossPatterns(m, chBass);
    spreadStereo(m);
    return m;
}

// The closing stream: A minor, F G Em Am one chord per bar, 116 BPM, after a
// two-row pickup (half a beat). Bars from the first downbeat (0.26 s):
//   bars  0-7   0.3 s  groove: kick, claps, hats, galloping bass, pad; arpeggio and bell from bar 4
//   bars  8-15 16.8 s  the hook on the lead, twice with a changed ending
//   bars 16-19 33.4 s  breakdown: pad, bell hook, arpeggio, soft hats
//   bars 20-23 41.6 s  build: kick returns, snare roll and sweep
//   bars 24-31 49.9 s  drop: everything, the hook again
//   bars 32-34 66.5 s  last groove bar, F-G cadence, final A minor hit (70.6 s)
//   bars 35-37 72.7 s  ring-out and silence to 78.9 s
XmModule composeClosing() {
    XmModule m = partyModule("Party closing");

    const Chord* prog[4] = {&kFC, &kGC, &kEmC, &kAmC};
    const std::string_view arpOrder = "0123012301230123";
    const std::string_view hookA =
        "C5:2 A4:2 C5:2 F5:4 E5:2 C5:4 "
        "D5:2 B4:2 D5:2 G5:4 F5:2 D5:2 B4:2 "
        "E5:4 G5:2 E5:2 B4:4 D5:2 E5:2 "
        "C5:6 B4:2 A4:8";
    const std::string_view hookB =
        "C5:2 A4:2 C5:2 F5:4 E5:2 C5:4 "
        "D5:2 B4:2 D5:2 G5:4 F5:2 D5:2 B4:2 "
        "E5:4 G5:2 E5:2 B4:4 D5:2 E5:2 "
        "E5:2 G5:2 A5:12";

    XmPattern pickup = makeXmPattern(2, kChannels);
    setTempo(pickup);
    hits(pickup, kChannels, chSnare, 0, kSnare, "ox");
    m.patterns.push_back(pickup);

    // Patterns of four bars; `kind` picks the arrangement.
    enum Kind { kGroove, kGrooveArp, kHookA, kHookB, kBreak, kBuild, kDropA, kDropB, kEnd, kSilence };
    const Kind plan[] = {kGroove, kGrooveArp, kHookA, kHookB, kBreak, kBuild, kDropA, kDropB, kEnd, kSilence};
    int spill = kNoLead;  // where the lead of the previous pattern ends in this one
    for (Kind kind : plan) {
        XmPattern p = makeXmPattern(kind == kSilence ? 32 : 64, kChannels);
        releaseLead(p, spill);
        spill = kNoLead;
        if (kind == kEnd) {
            padChord(p, 0, kFC, nullptr, 34);
            arp(p, 0, kFC, arpOrder, 30);
            bassBar(p, 0, kFC, "..RR..RR..RR..RO");
            hits(p, kChannels, chKick, 0, kKick, "X...X...X...X...");
            hits(p, kChannels, chClap, 0, kClap, "....X.......X...");
            hits(p, kChannels, chClosedHat, 0, kClosedHat, "xgxgxgxgxgxgxgxo");
            hits(p, kChannels, chOpenHat, 0, kOpenHat, "..x...x...x...x.");
            lead(p, 0, "C5:2 A4:2 C5:2 F5:4 E5:2 C5:4", 50);
            padChord(p, 24, kGC, &kFC, 34);
            arp(p, 16, kFC, "01232101", 30);
            arp(p, 24, kGC, "01232101", 30);
            bassBar(p, 16, kFC, "..RR..RR");
            bassBar(p, 24, kGC, "..RR..RO");
            hits(p, kChannels, chKick, 16, kKick, "X...X...X...X...");
            hits(p, kChannels, chClap, 16, kClap, "....X.......X...");
            hits(p, kChannels, chClosedHat, 16, kClosedHat, "xgxgxgxgxgxg....");
            hits(p, kChannels, chSnare, 28, kSnare, "oxxX");
            spill = lead(p, 16, "A5:2 G5:2 F5:2 E5:2 D5:4 E5:2 B4:2 A4:16", 50);
            padChord(p, 32, kAmC, &kGC, 40);
            padRelease(p, 48);
            put(p, kChannels, chBass, 32, noteNumber("A1"), kBass, 0);
            release(p, kChannels, chBass, 44);
            hits(p, kChannels, chKick, 32, kKick, "X");
            hits(p, kChannels, chClap, 32, kClap, "X");
            hits(p, kChannels, chOpenHat, 32, kOpenHat, "X");
            put(p, kChannels, chBell, 32, noteNumber("A5"), kBell, 44);
            put(p, kChannels, chArp, 32, noteNumber("A4"), kPluck, 40);
            m.patterns.push_back(p);
            continue;
        }
        if (kind == kSilence) {
            m.patterns.push_back(p);
            continue;
        }
        for (int b = 0; b < 4; ++b) {
            const int r = b * kRowsPerBar;
            const Chord& c = *prog[b];
            const bool drums = kind != kBreak;
            padChord(p, r, c, b ? prog[b - 1] : nullptr, kind == kBreak ? 44 : 38);
            if (kind != kGroove) arp(p, r, c, arpOrder, kind == kBreak ? 36 : 28);
            if (kind == kBreak) {
                put(p, kChannels, chBass, r, noteNumber(c.bass), kBass, 40);
                hits(p, kChannels, chClosedHat, r, kClosedHat, "..g...g...g...g.");
                continue;
            }
            if (kind == kBuild) {
                hits(p, kChannels, chKick, r, kKick, b < 2 ? "X.......X......." : "X...X...X...X...");
                bassBar(p, r, c, b < 3 ? "R.......R......." : "R.......R.......", 40);
                hits(p, kChannels, chClosedHat, r, kClosedHat, "..o...o...o...o.");
                if (b == 2) hits(p, kChannels, chSnare, r, kSnare, "g...g...g.g.g.g.");
                if (b == 3) hits(p, kChannels, chSnare, r, kSnare, "oooooooxxxxxXXXX");
                continue;
            }
            if (drums) {
                hits(p, kChannels, chKick, r, kKick, "X...X...X...X...");
                hits(p, kChannels, chClap, r, kClap, "....X.......X...");
                hits(p, kChannels, chClosedHat, r, kClosedHat,
                     kind == kGroove ? "o.x.o.x.o.x.o.xo" : "xgxgxgxgxgxgxgxo");
                hits(p, kChannels, chOpenHat, r, kOpenHat, "..x...x...x...x.");
                bassBar(p, r, c, b == 3 ? "..RR..RR..RR..RF" : "..RR..RR..RR..RO");
            }
        }
        if (kind == kGroove) put(p, kChannels, chOpenHat, 0, noteNumber("C4"), kOpenHat, 64);
        if (kind == kGrooveArp) phrase(p, kChannels, chBell, 0, kBell, "A5:16 B5:16 G5:16 E5:16", 30);
        if (kind == kHookA || kind == kDropA) spill = lead(p, 0, hookA, 50);
        if (kind == kHookB || kind == kDropB) spill = lead(p, 0, hookB, 50);
        if (kind == kBreak) phrase(p, kChannels, chBell, 0, kBell, hookA, 40);
        if (kind == kBuild) {
            put(p, kChannels, chSweep, 32, noteNumber("C3"), kSweep, 44);
        }
        if (kind == kDropA) put(p, kChannels, chOpenHat, 0, noteNumber("C4"), kOpenHat, 64);
        pumpPads(p, 38);
        if (kind == kGrooveArp || kind == kHookA || kind == kHookB || kind == kDropA || kind == kDropB) {
            hits(p, kChannels, chSnare, 60, kSnare, kind == kHookB || kind == kDropB ? "oxxX" : "goxX");
        }
        m.patterns.push_back(p);
    }
    for (size_t i = 0; i < m.patterns.size(); ++i) m.orders.push_back(uint8_t(i));
    releaseAcrossPatterns(m, chBass);
    spreadStereo(m);
    return m;
}
