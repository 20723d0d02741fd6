// timeline: turns the sync editor's document into the per-track files the
// program embeds, checks that committed files match it, and dumps track files
// as text.
//
//   timeline convert <document.rocket> <folder> [<stamp file>]
//   timeline check   <document.rocket> <folder>
//   timeline dump    <track file>...
#include <cstdio>
#include <string>
#include <vector>

#include "tools/timeline/timeline.h"

namespace {

// Returns 2 for a wrong command line, apart from the 1 that the commands return for failures.
int usage() {
    std::fprintf(stderr,
                 "usage: timeline convert <document.rocket> <folder> [<stamp file>]\n"
                 "       timeline check <document.rocket> <folder>\n"
                 "       timeline dump <track file>...\n");
    return 2;
}

// Prints the reason for either failure itself, so convert and check need only return 1.
bool load(const char* path, Timeline& timeline) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes)) {
        std::fprintf(stderr, "timeline: cannot read %s\n", path);
        return false;
    }
    std::string error;
    if (!parseTimeline(std::string(bytes.begin(), bytes.end()), timeline, error)) {
        std::fprintf(stderr, "timeline: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

// The whole document is parsed before the first write, so a refused one leaves the folder
// untouched. A failed write stops the run but keeps the files already written. The folder must
// exist, and files of tracks no longer in the document stay there.
int convert(const char* source, const std::string& folder, const char* stamp) {
    Timeline timeline;
    if (!load(source, timeline)) return 1;
    for (const TimelineTrack& track : timeline.tracks) {
        std::string error;
        if (!writeFileIfChanged(folder + "/" + trackFileName(track.name), encodeTrack(track.keys), error)) {
            std::fprintf(stderr, "timeline: %s\n", error.c_str());
            return 1;
        }
    }
    // Reached only when every track succeeded. Opening with "wb" empties the stamp file, even when
    // all track files were already up to date and kept their times.
    if (stamp) {
        FILE* f = std::fopen(stamp, "wb");
        if (!f || std::fclose(f) != 0) {
            std::fprintf(stderr, "timeline: cannot write %s\n", stamp);
            return 1;
        }
    }
    return 0;
}

// Encodes each track afresh and compares bytes, writing nothing. It carries on after a mismatch so
// that one run reports them all; extra files in the folder are not looked at.
int check(const char* source, const std::string& folder) {
    Timeline timeline;
    if (!load(source, timeline)) return 1;
    int mismatches = 0;
    for (const TimelineTrack& track : timeline.tracks) {
        const std::string path = folder + "/" + trackFileName(track.name);
        std::vector<unsigned char> bytes;
        if (!readWholeFile(path, bytes)) {
            std::fprintf(stderr, "timeline: %s is missing\n", path.c_str());
            ++mismatches;
        } else if (bytes != encodeTrack(track.keys)) {
            std::fprintf(stderr, "timeline: %s does not match %s\n", path.c_str(), source);
            ++mismatches;
        }
    }
    return mismatches ? 1 : 0;
}

// A bad file sets the exit status to 1 but does not keep the later ones from being printed.
int dump(int count, char** paths) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned char> bytes;
        std::vector<TimelineKey> keys;
        std::string error;
        if (!readWholeFile(paths[i], bytes)) {
            std::fprintf(stderr, "timeline: cannot read %s\n", paths[i]);
            status = 1;
            continue;
        }
        if (!decodeTrack(bytes, keys, error)) {
            std::fprintf(stderr, "timeline: %s: %s\n", paths[i], error.c_str());
            status = 1;
            continue;
        }
        std::printf("%s: %s", paths[i], dumpTrack(keys).c_str());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Every command needs at least one argument, so argv[1] and argv[2] exist below.
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "convert" && (argc == 4 || argc == 5))
        return convert(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (command == "check" && argc == 4) return check(argv[2], argv[3]);
    // For "timeline dump a b" argc is 4, so dump gets a count of 2 and a pointer to "a".
    if (command == "dump") return dump(argc - 2, argv + 2);
    return usage();
}
