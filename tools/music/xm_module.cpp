/*
 * Checks a module against the limits of the XM format and then serialises it into a byte vector.
 * Apart from the packed size of a pattern, the limits are tested before the first byte is written,
 * and the casts and one-byte fields further down rely on those tests. The output is append-only:
 * header and order table, then the patterns, then each instrument followed directly by its sample.
 * Sizes that precede their data are therefore constants or come from data packed beforehand.
 */
#include "tools/music/xm_module.h"

#include <cstring>

namespace {

// Appends integers low byte first, whatever the byte order of the host. Values wider than the
// field lose their upper bits without notice, so callers check ranges first.
struct ByteWriter {
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(uint8_t(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8(v >> 8 & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // A fixed-width text field, padded with `pad` and cut at its width.
    void text(const std::string& s, size_t width, char pad) {
        for (size_t i = 0; i < width; ++i) u8(uint8_t(i < s.size() ? s[i] : pad));
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// An envelope without points passes only if its three indices are all -1, as no other index lies
// inside an empty list.
bool envelopeValid(const XmEnvelope& e) {
    const int n = int(e.points.size());
    if (n > 12) return false;
    for (int index : {e.sustain, e.loopStart, e.loopEnd}) {
        if (index != -1 && (index < 0 || index >= n)) return false;
    }
    // The loop needs both ends or neither, and they must be in order; start and end may be the
    // same point.
    if ((e.loopStart >= 0) != (e.loopEnd >= 0) || e.loopStart > e.loopEnd) return false;
    for (int i = 1; i < n; ++i) {
        if (e.points[i][0] <= e.points[i - 1][0]) return false;  // ticks must rise
    }
    for (const auto& p : e.points) {
        if (p[1] > 64) return false;
    }
    return true;
}

// Fills 48 bytes however many points are in use, since the fields behind it sit at fixed offsets.
void writeEnvelopePoints(ByteWriter& w, const XmEnvelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        if (i < e.points.size()) {
            w.u16(e.points[i][0]);
            w.u16(e.points[i][1]);
        } else {
            w.u32(0);
        }
    }
}

// Bit 0 switches the envelope on, bit 1 the sustain point and bit 2 the loop. An envelope with a
// sustain point and no loop gives 3.
unsigned envelopeType(const XmEnvelope& e) {
    if (e.points.empty()) return 0;
    return 1u | (e.sustain >= 0 ? 2u : 0u) | (e.loopStart >= 0 ? 4u : 0u);
}

// An unused index is stored as 0, which could also mean the first point; the bits from
// envelopeType tell a reader which is meant.
uint8_t indexByte(int index) { return uint8_t(index < 0 ? 0 : index); }

// Packs one cell: a flag byte naming the columns present, then those columns.
// A cell with all five columns is written whole, which is the same size.
void packCell(ByteWriter& w, const XmCell& c) {
    // The set top bit marks a packed cell. An empty cell shrinks to the single byte 0x80, and note
    // 49 with instrument 1 becomes 0x83, 0x31, 0x01. Columns left out read back as 0.
    unsigned flags = 0x80;
    if (c.note) flags |= 1;
    if (c.instrument) flags |= 2;
    if (c.volume) flags |= 4;
    if (c.effect) flags |= 8;
    if (c.param) flags |= 16;
    // An unflagged cell starts with its note, and since writeXm admits notes only up to 97, the
    // top bit stays clear and it cannot be mistaken for a flag byte.
    if (flags == 0x9F) {
        w.u8(c.note);
        w.u8(c.instrument);
        w.u8(c.volume);
        w.u8(c.effect);
        w.u8(c.param);
        return;
    }
    w.u8(flags);
    if (flags & 1) w.u8(c.note);
    if (flags & 2) w.u8(c.instrument);
    if (flags & 4) w.u8(c.volume);
    if (flags & 8) w.u8(c.effect);
    if (flags & 16) w.u8(c.param);
}

}  // namespace

XmPattern makeXmPattern(int rows, int channels) {
    XmPattern p;
    p.rows = rows;
    p.cells.assign(size_t(rows) * size_t(channels), XmCell{});
    return p;
}

std::vector<uint8_t> writeXm(const XmModule& m) {
    if (m.channels < 1 || m.channels > 32 || m.channels % 2 != 0) return {};
    if (m.orders.empty() || m.orders.size() > 256) return {};
    if (m.patterns.empty() || m.patterns.size() > 256) return {};
    if (m.instruments.size() > 128) return {};
    if (m.restartPosition < 0 || size_t(m.restartPosition) >= m.orders.size()) return {};
    if (m.defaultSpeed < 1 || m.defaultSpeed > 31 || m.defaultBpm < 32 || m.defaultBpm > 255) return {};
    for (uint8_t o : m.orders) {
        if (o >= m.patterns.size()) return {};
    }
    for (const XmPattern& p : m.patterns) {
        if (p.rows < 1 || p.rows > 256) return {};
        if (p.cells.size() != size_t(p.rows) * size_t(m.channels)) return {};
        for (const XmCell& c : p.cells) {
            // Instrument numbers count from 1 and 0 means none, so a number equal to the
            // instrument count is still valid.
            if (c.note > kXmKeyOff || c.instrument > m.instruments.size()) return {};
        }
    }
    for (const XmInstrument& ins : m.instruments) {
        const XmSample& s = ins.sample;
        if (s.volume > 64 || ins.fadeout > 0xFFF) return {};
        if (!envelopeValid(ins.volumeEnvelope) || !envelopeValid(ins.panningEnvelope)) return {};
        // Keeps the length in bytes, twice the number of frames, within 32 bits.
        if (s.data.size() > 0x3FFFFFFF) return {};
        // The sum is taken in 64 bits because two large 32-bit values could wrap around and pass.
        if (s.loopLength > 0 && (uint64_t(s.loopStart) + s.loopLength > s.data.size())) return {};
    }

    ByteWriter w;
    w.text("Extended Module: ", 17, ' ');
    w.text(m.title, 20, ' ');
    w.u8(0x1A);
    w.text(m.tracker, 20, ' ');
    w.u16(0x0104);
    // The 20 covers this field and the eight 16-bit fields after it; the 256 is the order table,
    // written in full and padded with zeros.
    w.u32(20 + 256);  // header size, counted from this field
    w.u16(unsigned(m.orders.size()));
    w.u16(unsigned(m.restartPosition));
    w.u16(unsigned(m.channels));
    w.u16(unsigned(m.patterns.size()));
    w.u16(unsigned(m.instruments.size()));
    w.u16(m.linearFrequencies ? 1 : 0);
    w.u16(unsigned(m.defaultSpeed));
    w.u16(unsigned(m.defaultBpm));
    for (size_t i = 0; i < 256; ++i) w.u8(i < m.orders.size() ? m.orders[i] : 0);

    for (const XmPattern& p : m.patterns) {
        // Packed separately because the size comes before the data. A cell takes at most five
        // bytes, so 256 rows of 32 channels reach 40960 bytes, which fits the 16-bit size field.
        ByteWriter packed;
        for (const XmCell& c : p.cells) packCell(packed, c);
        if (packed.bytes.size() > 0xFFFF) return {};
        // The pattern header length: 4 bytes for itself, 1 for the packing type and 2 each for row
        // count and packed size.
        w.u32(9);
        w.u8(0);
        w.u16(unsigned(p.rows));
        w.u16(unsigned(packed.bytes.size()));
        w.bytes.insert(w.bytes.end(), packed.bytes.begin(), packed.bytes.end());
    }

    for (const XmInstrument& ins : m.instruments) {
        const XmSample& s = ins.sample;
        // Counts the bytes from this field through the 22 zeros after the fadeout. Adding or
        // removing a field in between means changing it, as readers use it to find the sample
        // header.
        w.u32(263);
        w.text(ins.name, 22, '\0');
        w.u8(0);
        w.u16(1);
        // Size of the sample header below: three 32-bit fields, six single bytes and the 22-byte
        // name.
        w.u32(40);
        w.zeros(96);  // every note plays sample 0
        writeEnvelopePoints(w, ins.volumeEnvelope);
        writeEnvelopePoints(w, ins.panningEnvelope);
        w.u8(unsigned(ins.volumeEnvelope.points.size()));
        w.u8(unsigned(ins.panningEnvelope.points.size()));
        w.u8(indexByte(ins.volumeEnvelope.sustain));
        w.u8(indexByte(ins.volumeEnvelope.loopStart));
        w.u8(indexByte(ins.volumeEnvelope.loopEnd));
        w.u8(indexByte(ins.panningEnvelope.sustain));
        w.u8(indexByte(ins.panningEnvelope.loopStart));
        w.u8(indexByte(ins.panningEnvelope.loopEnd));
        w.u8(envelopeType(ins.volumeEnvelope));
        w.u8(envelopeType(ins.panningEnvelope));
        w.u8(ins.vibratoType);
        w.u8(ins.vibratoSweep);
        w.u8(ins.vibratoDepth);
        w.u8(ins.vibratoRate);
        w.u16(ins.fadeout);
        w.zeros(22);

        // Sample header: lengths in bytes, 16-bit data.
        const bool looped = s.loopLength > 0;
        w.u32(uint32_t(s.data.size() * 2));
        w.u32(looped ? s.loopStart * 2 : 0);
        w.u32(looped ? s.loopLength * 2 : 0);
        w.u8(s.volume);
        w.u8(uint8_t(s.finetune));
        // Bit 0 selects a forward loop and 0x10 marks 16-bit data.
        w.u8((looped ? 1u : 0u) | 0x10u);
        w.u8(s.panning);
        w.u8(uint8_t(s.relativeNote));
        w.u8(0);
        w.text(s.name, 22, '\0');

        int16_t previous = 0;
        for (int16_t v : s.data) {
            // Stores the difference from the previous sample modulo 65536. The samples 100, 300,
            // -50 become 100, 200, 65186, and a reader adding them up in 16 bits gets the
            // originals back.
            w.u16(uint16_t(uint16_t(v) - uint16_t(previous)));
            previous = v;
        }
    }
    // The move is needed because a member of a local object would otherwise be copied on return.
    return std::move(w.bytes);
}
