// The ring mesh drawn in the opening: a flat-shaded hexagonal ring (six
// segments by six sides) lying in the x-z plane around the y axis.
//
// Contract: ringMesh computes the 216 vertices (72 triangles, three a face
// half) with each face's outward unit normal on its vertices and
// counter-clockwise winding seen from the normal's side. Centre line radius
// 1.0, segments meeting at 0, 60, ..., 300 degrees from +x toward +z,
// cross-section a regular hexagon of circumradius 0.25 with corners at y = 0.
// Texture coordinates, laid out for picture 39 (a white field, a mark at its
// centre and a line of text under it): every segment shows the middle half of
// the picture's width (s from 0.75 at its first joint to 0.25 at its last,
// joints counted from +x toward +z), so the mark and the line show six times
// around the ring. Across the tube the outer upper side carries the mark and
// the outer lower side the line, both upright and readable (not mirrored) to
// a viewer beside the ring; the other sides continue the picture above and
// below, with the one jump in t at the inner equator. It cannot
// fail; formatMeshSource writes the arrays as C++ initialiser text whose
// floats read back exactly.
#pragma once

#include <string>
#include <vector>

struct RingMesh {
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> normals;    // 3 per vertex
    std::vector<float> texCoords;  // 2 per vertex
    int vertexCount() const { return static_cast<int>(positions.size() / 3); }
};

constexpr int ringSegments = 6;
constexpr int ringSides = 6;
constexpr double ringRadius = 1.0;
constexpr double ringTubeRadius = 0.25;
// s at a segment's first and last joint.
constexpr double ringSegmentS[2] = {0.75, 0.25};
// t at the start and end corner of each side of the tube: side 0 runs from the
// outer equator up to the upper outer corner, side 1 across the top to the
// inner side, and so on around, side 5 from the lower outer corner back up to
// the outer equator. The mark (t 0.43 to 0.56) lies on side 0, the line (t
// 0.589 to 0.611) on side 5.
constexpr double ringSideT[6][2] = {{0.575, 0.42}, {0.42, 0.32}, {0.32, 0.22},
                                    {0.85, 0.75},  {0.75, 0.65}, {0.65, 0.575}};

RingMesh ringMesh();

// The body of an aggregate initialiser: vertex count, then the three arrays.
std::string formatMeshSource(const RingMesh& mesh);
