/*
 * Turns the sync editor's XML into checked key lists, and moves such lists to and from binary
 * track files and readable text. A document passes through parseTimeline into a Timeline, whose
 * key lists encodeTrack makes into bytes for writeFileIfChanged. The other way, readWholeFile
 * supplies the bytes that decodeTrack turns into keys for dumpTrack. Nothing is kept between
 * calls.
 */
#include "tools/timeline/timeline.h"

#include "assets/show_tracks.h"
#include "platform/files.h"
#include "sync/track_data.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

// Whole-string integer parse; the editor writes plain decimal rows.
bool parseInt(const char* text, long long& out) {
    if (!*text) return false;
    // strtoll sets errno on overflow but does not reset it on success, so a stale value would
    // reject good input.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    // "12a" stops with end at the "a" and is refused; blanks alone convert nothing and fail the
    // same way.
    return errno == 0 && *end == 0;
}

bool parseFloat(const char* text, float& out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtof(text, &end);
    // strtof also reads "inf" and "nan" as numbers, hence the extra finiteness test.
    return errno == 0 && *end == 0 && std::isfinite(out);
}

// Track names become file names and table keys: keep them to a safe alphabet.
bool fileSafeName(const std::string& name) {
    // "." and ".." would pass the alphabet below, yet they name directories.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool parseTimeline(const std::string& xml, Timeline& out, std::string& error) {
    // On a false return `out` may already hold the row count and earlier tracks, so use it only
    // after true.
    out = Timeline{};
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        error =
            std::string("not well-formed XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
        return false;
    }
    pugi::xml_node sync = doc.child("sync");
    if (!sync) {
        error = "no <sync> root element";
        return false;
    }
    long long rows = 0;
    // A missing attribute reads as an empty string, which parseInt refuses. The INT32_MAX bound
    // also covers each key's row, which must be below rows, so the int32_t casts lose nothing.
    if (!parseInt(sync.attribute("rows").value(), rows) || rows <= 0 || rows > INT32_MAX) {
        error = "<sync> needs a positive rows attribute";
        return false;
    }
    out.rows = static_cast<int32_t>(rows);
    pugi::xml_node tracks = sync.child("tracks");
    if (!tracks) {
        error = "no <tracks> element";
        return false;
    }
    std::set<std::string> seen;
    for (pugi::xml_node t : tracks.children("track")) {
        TimelineTrack track;
        track.name = t.attribute("name").value();
        if (!fileSafeName(track.name)) {
            error = "track name \"" + track.name + "\" cannot name a file (letters, digits, . _ - only)";
            return false;
        }
        // Two tracks of one name would map to the same output file.
        if (!seen.insert(track.name).second) {
            error = "track \"" + track.name + "\" appears twice";
            return false;
        }
        for (pugi::xml_node k : t.children("key")) {
            // Keeps the row text as written, so a message can quote a row that does not parse.
            const std::string where = "track \"" + track.name + "\" key row \"" + k.attribute("row").value() + "\": ";
            long long row = 0, kind = 0;
            float value = 0;
            if (!parseInt(k.attribute("row").value(), row) || row < 0 || row >= rows) {
                error = where + "row must be a whole number from 0 to " + std::to_string(rows - 1);
                return false;
            }
            // Compares with the last accepted key, so rows 0, 8, 8 fail at the second 8; a track's
            // first key has no predecessor to pass.
            if (!track.keys.empty() && row <= track.keys.back().row) {
                error = where + "rows must strictly increase";
                return false;
            }
            if (!parseFloat(k.attribute("value").value(), value)) {
                error = where + "value \"" + k.attribute("value").value() + "\" is not a finite number";
                return false;
            }
            if (!parseInt(k.attribute("interpolation").value(), kind) || kind < 0 || kind > 3) {
                error = where + "interpolation must be 0, 1, 2 or 3";
                return false;
            }
            track.keys.push_back({static_cast<int32_t>(row), value, static_cast<int32_t>(kind)});
        }
        out.tracks.push_back(std::move(track));
    }
    return true;
}

std::vector<unsigned char> encodeTrack(const std::vector<TimelineKey>& keys) {
    return encodeTrackData(keys.data(), keys.size());
}

bool decodeTrack(const std::vector<unsigned char>& bytes, std::vector<TimelineKey>& keys, std::string& error) {
    // The size comparison refuses a file with bytes left over after its last key. On failure the
    // keys are emptied, so the caller never sees a partial list.
    if (!decodeTrackData(bytes.data(), bytes.size(), keys) || bytes.size() != trackDataSize(keys.size())) {
        keys.clear();
        // The length is tested first because the count can only be read for the other message when
        // its bytes are present.
        error = bytes.size() < trackDataCountBytes
                    ? "shorter than its 4-byte key count"
                    : "key count " + std::to_string(decodeKeyCount(bytes.data())) + " does not match the size of " +
                          std::to_string(bytes.size()) + " bytes";
        return false;
    }
    return true;
}

std::string shortestFloat(float v) {
    char text[32];
    // Nine significant digits are enough to restore any finite float. For 1.0f/3, six and seven
    // digits read back as a different value, and the loop stops at eight with 0.33333334.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(text, nullptr) == v) break;
    }
    return text;
}

std::string dumpTrack(const std::vector<TimelineKey>& keys) {
    static const char* const kindNames[] = {"hold", "linear", "smoothstep", "quadratic"};
    std::string out = std::to_string(keys.size()) + " keys\n";
    // The longest line takes 54 characters: 11 for the row, 16 for the value, 10 for the name, 11
    // for the kind and 6 for spaces, brackets and newline.
    char line[96];
    for (const TimelineKey& k : keys) {
        // Keys need not have come through parseTimeline, so the range test guards the table index;
        // the raw number is printed either way.
        const char* kind = k.kind >= 0 && k.kind <= 3 ? kindNames[k.kind] : "unknown";
        std::snprintf(line, sizeof line, "%8" PRId32 " %16s %s (%d)\n", k.row, shortestFloat(k.value).c_str(), kind,
                      static_cast<int>(k.kind));
        out += line;
    }
    return out;
}

std::string trackFileName(const std::string& trackName) { return trackFileLeaf(showTrackSetName, trackName.c_str()); }

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    // A timeline document or a track file; anything larger is no input of ours.
    FileReadLimits limits;
    limits.maxBytes = uint64_t(256) << 20;
    return readRegularFile(path.c_str(), limits, bytes) == FileReadStatus::ok;
}

bool writeFileIfChanged(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    std::vector<unsigned char> old;
    // A file that cannot be read, such as one not yet created, falls through to the write.
    if (readWholeFile(path, old) && old == bytes) return true;
    // Several builds may regenerate the same file at once: each writes its own
    // temporary file and renames it into place, so a reader sees old or new.
    const std::string temp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    // fclose writes out buffered data, so a full disk may show only there. It is called even after
    // a short fwrite, to release the handle.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The message is built before std::remove, which could overwrite errno.
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
