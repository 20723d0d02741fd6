// loadEmbeddedTextures lives apart from the rest of the loader so that the
// loader links (in tests, in tools) without the embedded content.
#include "assets/embedded.h"
#include "assets/textures.h"

void loadEmbeddedTextures(TextureLoader& loader) {
    TextureSource images[embeddedImageCount];
    for (int i = 0; i < embeddedImageCount; ++i) {
        const EmbeddedImage& image = embeddedImages[i];
        images[i] = TextureSource{image.id, image.blob.data, embeddedLength(image.blob)};
    }
    loadTextureSet(loader, images, embeddedImageCount, textureDecodeWorkers);
}
