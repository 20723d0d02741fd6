// loadEmbeddedTextures lives apart from the rest of the loader so that the
// loader links (in tests, in tools) without the embedded content.
#include "assets/embedded.h"
#include "assets/textures.h"

namespace {

// The set, and its decoding when it was begun early.
struct EmbeddedTextureSet {
    TextureSource images[embeddedImageCount];
    TextureSetDecoding* decoding;
};
EmbeddedTextureSet embeddedSet;

void listEmbeddedImages() {
    for (int i = 0; i < embeddedImageCount; ++i) {
        const EmbeddedImage& image = embeddedImages[i];
        embeddedSet.images[i] = TextureSource{image.id, image.blob.data, embeddedLength(image.blob)};
    }
}

}  // namespace

void beginEmbeddedTextureDecoding() {
    if (embeddedSet.decoding != nullptr) return;
    listEmbeddedImages();
    // One worker: the other core stays with the display's bring-up, which
    // takes about as long as decoding the whole set on one thread; the GL
    // thread decodes whatever is still left when it gets there.
    embeddedSet.decoding = beginTextureSet(embeddedSet.images, embeddedImageCount, 1, embeddedImageCount, true);
}

void loadEmbeddedTextures() {
    if (embeddedSet.decoding == nullptr) {
        listEmbeddedImages();
        loadTextureSet(embeddedSet.images, embeddedImageCount, textureDecodeWorkers);
        return;
    }
    finishTextureSet(embeddedSet.decoding);
    embeddedSet.decoding = nullptr;
}
