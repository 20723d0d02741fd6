// The texture loader as its tests use it: textures replaced behind its back.
#pragma once

#include "assets/textures.h"

// Forgets what the uploads found, for a test that replaces the textures
// another way.
void forgetTextureCoverage(TextureLoader& loader);
