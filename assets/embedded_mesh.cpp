// The ring mesh, as the ring mesh tool wrote it into the build folder (exeres/).
#include "assets/embedded.h"

const EmbeddedMeshData EmbeddedMesh = {
#include "exeres/mesh.inc"
};
