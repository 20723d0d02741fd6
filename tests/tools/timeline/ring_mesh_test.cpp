#include "tools/timeline/ring_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tests/tools/timeline/mesh_checks.h"

namespace {

// The mesh source the build wrote, compiled as the embedded content compiles it.
struct MeshArrays {
    int32_t vertexCount;
    float positions[216 * 3];
    float normals[216 * 3];
    float texCoords[216 * 2];
};
const MeshArrays built = {
#include "exeres/mesh.inc"
};

TEST(RingMesh, HasTheShapeTheMeshLayerNeeds) {
    const RingMesh mesh = ringMesh();
    ASSERT_EQ(mesh.vertexCount(), 216);
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    ASSERT_EQ(mesh.texCoords.size(), 216u * 2);
    expectRingMeshShape(mesh.vertexCount(), mesh.positions.data(), mesh.normals.data(), mesh.texCoords.data());
}

// Picture 39's mark (s 0.43 to 0.57, t 0.43 to 0.56) and line of text (s
// 0.267 to 0.733, t 0.589 to 0.611) lie whole on every segment, the mark on
// the outer upper side and the line on the outer lower side, upright to a
// viewer beside the ring and not mirrored anywhere.
TEST(RingMesh, EverySegmentShowsTheMarkAndTheLine) {
    const RingMesh mesh = ringMesh();
    struct Range {
        double lo = 1e9, hi = -1e9;
        void add(double v) { lo = std::min(lo, v), hi = std::max(hi, v); }
        bool covers(double a, double b) const { return lo <= a && b <= hi; }
    };
    for (int face = 0; face < 36; ++face) {
        Range s, t;
        const float* p = &mesh.positions[18 * face];
        const float* n = &mesh.normals[18 * face];
        const float* st = &mesh.texCoords[12 * face];
        for (int v = 0; v < 6; ++v) s.add(st[2 * v]), t.add(st[2 * v + 1]);
        EXPECT_TRUE(s.covers(0.267, 0.733)) << "face " << face;
        const double radial = std::hypot(double(p[0]) + p[3] + p[6], double(p[2]) + p[5] + p[8]) / 3;
        if (n[1] > 0.4 && n[1] < 0.6 && radial > 1.0) {
            EXPECT_TRUE(t.covers(0.43, 0.56)) << "outer upper face " << face;
        }
        if (n[1] < -0.4 && n[1] > -0.6 && radial > 1.0) {
            EXPECT_TRUE(t.covers(0.589, 0.611)) << "outer lower face " << face;
        }
        for (int tri = 0; tri < 2; ++tri) {
            // The directions in which s and t grow across the triangle.
            const float* a = p + 9 * tri;
            const float* c = st + 6 * tri;
            double e1[3], e2[3];
            for (int i = 0; i < 3; ++i) e1[i] = a[3 + i] - a[i], e2[i] = a[6 + i] - a[i];
            const double ds1 = c[2] - c[0], dt1 = c[3] - c[1], ds2 = c[4] - c[0], dt2 = c[5] - c[1];
            const double det = ds1 * dt2 - ds2 * dt1;
            ASSERT_NE(det, 0.0) << "face " << face << " has a degenerate texture mapping";
            double gs[3], gt[3];
            for (int i = 0; i < 3; ++i)
                gs[i] = (e1[i] * dt2 - e2[i] * dt1) / det, gt[i] = (e2[i] * ds1 - e1[i] * ds2) / det;
            // With t growing down the picture, an upright picture has s x t
            // pointing into the surface.
            const double sxt[3] = {gs[1] * gt[2] - gs[2] * gt[1], gs[2] * gt[0] - gs[0] * gt[2],
                                   gs[0] * gt[1] - gs[1] * gt[0]};
            EXPECT_LT(sxt[0] * n[0] + sxt[1] * n[1] + sxt[2] * n[2], 0) << "face " << face << " is mirrored";
            if (radial > 1.0 && std::fabs(n[1]) < 0.6) {
                EXPECT_LT(gt[1], 0) << "outer face " << face << " shows the picture upside down";
            }
        }
    }
}

TEST(RingMesh, BuiltSourceHoldsTheGeneratorsMesh) {
    const RingMesh mesh = ringMesh();
    ASSERT_EQ(built.vertexCount, mesh.vertexCount());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        ASSERT_EQ(built.positions[i], mesh.positions[i]) << i;
        ASSERT_EQ(built.normals[i], mesh.normals[i]) << i;
    }
    for (size_t i = 0; i < mesh.texCoords.size(); ++i) ASSERT_EQ(built.texCoords[i], mesh.texCoords[i]) << i;
}

}  // namespace
