/*
 * Builds the ring as a plain triangle list and prints it as initialiser text. ringMesh walks each
 * segment and side, takes four points from corner, finds one normal for the flat face and emits
 * six vertices. The three arrays must stay in step, vertex by vertex. formatMeshSource then writes
 * them out through appendArray and appendFloat.
 */
#include "tools/timeline/ring_mesh.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

const double pi = std::acos(-1.0);

// Corner `side` of the cross-section at joint `segment`. Sides count from the
// outer equator upward, so side 0 is radius 1.25 at y = 0.
Vec corner(int segment, int side) {
    // Accepts segment == ringSegments and side == ringSides, which come round to the first corner
    // up to rounding, so callers need no wrap.
    const double theta = 2 * pi * segment / ringSegments;
    const double phi = 2 * pi * side / ringSides;
    const double radius = ringRadius + ringTubeRadius * std::cos(phi);
    return {radius * std::cos(theta), ringTubeRadius * std::sin(phi), radius * std::sin(theta)};
}

// Snap values that are zero in exact arithmetic (cos 90 degrees and the like)
// so that the mesh is exactly symmetric.
float clean(double v) { return std::fabs(v) < 1e-12 ? 0.0f : static_cast<float>(v); }

void appendFloat(std::string& out, float v) {
    char text[40];
    // Nine significant digits bring a float back exactly. A text such as 1 gets the .0 because 1f
    // is not a valid C++ literal.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    out += text;
    if (!std::strpbrk(text, ".e")) out += ".0";
    out += "f";
}

void appendArray(std::string& out, const std::vector<float>& values, size_t perLine) {
    out += "{\n";
    for (size_t i = 0; i < values.size(); ++i) {
        out += i % perLine == 0 ? "    " : " ";
        appendFloat(out, values[i]);
        out += ",";
        if (i % perLine == perLine - 1 || i + 1 == values.size()) out += "\n";
    }
    out += "},\n";
}

}  // namespace

RingMesh ringMesh() {
    RingMesh mesh;
    for (int segment = 0; segment < ringSegments; ++segment) {
        // The centre of the segment's two joint cross-sections: "outward" for
        // a face means away from this point.
        const Vec a = corner(segment, 0), b = corner(segment + 1, 0);
        // Scales the outer corners from radius 1.25 by 0.8, back to the centre line at 1.0.
        const double k = ringRadius / (ringRadius + ringTubeRadius);
        const Vec centre = {(a[0] + b[0]) * 0.5 * k, 0.0, (a[2] + b[2]) * 0.5 * k};
        for (int side = 0; side < ringSides; ++side) {
            const Vec p[4] = {corner(segment, side), corner(segment + 1, side), corner(segment + 1, side + 1),
                              corner(segment, side + 1)};
            const int s[4] = {segment, segment + 1, segment + 1, segment};
            const int t[4] = {side, side, side + 1, side + 1};
            // The two edges along the ring are parallel, so the four corners lie in one plane and
            // this normal serves both triangles.
            Vec n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
            const double length = std::sqrt(dot(n, n));
            for (double& c : n) c /= length;
            const Vec mid = {(p[0][0] + p[2][0]) * 0.5, (p[0][1] + p[2][1]) * 0.5, (p[0][2] + p[2][2]) * 0.5};
            // Keep the winding counter-clockwise seen from outside.
            int order[6] = {0, 1, 2, 0, 2, 3};
            if (dot(n, sub(mid, centre)) < 0) {
                // Normal and winding must turn together; the reversed order swaps the last two
                // corners of each triangle.
                for (double& c : n) c = -c;
                const int reversed[6] = {0, 2, 1, 0, 3, 2};
                std::memcpy(order, reversed, sizeof order);
            }
            for (int v : order) {
                for (int c = 0; c < 3; ++c) mesh.positions.push_back(clean(p[v][c]));
                for (int c = 0; c < 3; ++c) mesh.normals.push_back(clean(n[c]));
                // The last segment's end joint is 6, not 0, so this comparison still tells start
                // from end. Vertices are not shared, so t can jump from 0.22 at the end of side 2
                // to 0.85 at the start of side 3.
                mesh.texCoords.push_back(static_cast<float>(s[v] == segment ? ringSegmentS[0] : ringSegmentS[1]));
                mesh.texCoords.push_back(static_cast<float>(t[v] == side ? ringSideT[side][0] : ringSideT[side][1]));
            }
        }
    }
    return mesh;
}

std::string formatMeshSource(const RingMesh& mesh) {
    std::string out =
        "// The ring mesh, written by tools/timeline/ring_mesh (ringMesh) from its own\n"
        "// geometry; regenerate rather than edit. Count, positions, normals, texture\n"
        "// coordinates.\n";
    out += std::to_string(mesh.vertexCount()) + ",\n";
    // Nine values a line make one triangle; for texture coordinates six do.
    appendArray(out, mesh.positions, 9);
    appendArray(out, mesh.normals, 9);
    appendArray(out, mesh.texCoords, 6);
    return out;
}
