// The ring mesh, as generated into exeres/ by the ring mesh tool.
#include "assets/embedded.h"

const EmbeddedMeshData EmbeddedMesh = {
#include "exeres/mesh.inc"
};
