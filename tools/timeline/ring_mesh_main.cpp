// ring_mesh: writes the ring mesh as C++ initialiser text.
//
//   ring_mesh <output file>
#include <cstdio>
#include <string>

#include "tools/timeline/ring_mesh.h"
#include "tools/timeline/timeline.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ring_mesh <output file>\n");
        return 2;
    }
    const std::string text = formatMeshSource(ringMesh());
    std::string error;
    if (!writeFileIfChanged(argv[1], std::vector<unsigned char>(text.begin(), text.end()), error)) {
        std::fprintf(stderr, "ring_mesh: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
