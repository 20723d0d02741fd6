// Checks of the ring mesh's shape, shared by the generator's tests and the
// embedded content's tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

// Every property the opening's mesh layer relies on: counts, distinct
// corners, unit outward normals shared by each triangle, counter-clockwise
// winding seen from the normal's side, bounds, texture coordinate ranges.
inline void expectRingMeshShape(int vertexCount, const float* positions, const float* normals, const float* texCoords) {
    ASSERT_EQ(vertexCount, 216);
    ASSERT_EQ(vertexCount % 3, 0);
    std::set<std::array<float, 3>> corners;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int v = 0; v < vertexCount; ++v) {
        const float* p = positions + 3 * v;
        corners.insert({p[0], p[1], p[2]});
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::fmin(lo[c], p[c]);
            hi[c] = std::fmax(hi[c], p[c]);
        }
        const float* n = normals + 3 * v;
        EXPECT_NEAR(std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]), 1.0, 1e-6)
            << "normal of vertex " << v;
        const float s = texCoords[2 * v], t = texCoords[2 * v + 1];
        EXPECT_TRUE(s >= 0.012f && s <= 0.988f && t >= 0.085f && t <= 0.988f)
            << "texture coordinate of vertex " << v << ": " << s << ", " << t;
        // Every corner lies on the tube: the hexagon around the centre circle.
        const double radial = std::hypot(double(p[0]), double(p[2]));
        EXPECT_NEAR(std::hypot(radial - 1.0, double(p[1])), 0.25, 1e-6) << "vertex " << v;
    }
    EXPECT_EQ(corners.size(), 36u);
    const double expectLo[3] = {-1.25, -0.216506, -1.082532}, expectHi[3] = {1.25, 0.216506, 1.082532};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(lo[c], expectLo[c], 1e-6) << "axis " << c;
        EXPECT_NEAR(hi[c], expectHi[c], 1e-6) << "axis " << c;
    }
    for (int tri = 0; tri < vertexCount / 3; ++tri) {
        const float* a = positions + 9 * tri;
        const float* b = a + 3;
        const float* c = a + 6;
        const float* n = normals + 9 * tri;
        for (int k = 1; k < 3; ++k)
            for (int i = 0; i < 3; ++i) EXPECT_EQ(n[3 * k + i], n[i]) << "triangle " << tri << " normals differ";
        const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        ASSERT_GT(length, 1e-4) << "triangle " << tri << " is degenerate";
        // Counter-clockwise seen from the normal's side: the geometric normal
        // of the winding points the same way as the stored normal.
        const double agree = (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2]) / length;
        EXPECT_NEAR(agree, 1.0, 1e-5) << "triangle " << tri;
        // Outward: from the tube's centre line toward the face.
        const double mx = (double(a[0]) + b[0] + c[0]) / 3, my = (double(a[1]) + b[1] + c[1]) / 3,
                     mz = (double(a[2]) + b[2] + c[2]) / 3;
        const double r = std::hypot(mx, mz);
        const double out[3] = {mx - mx / r * 0.9, my, mz - mz / r * 0.9};
        EXPECT_GT(out[0] * n[0] + out[1] * n[1] + out[2] * n[2], 0) << "triangle " << tri << " faces inward";
    }
}
