// loadEmbeddedTextures lives apart from the rest of the loader so that the
// loader links (in tests, in tools) without the embedded content.
#include <array>

#include "assets/embedded.h"
#include "assets/textures.h"

namespace {

// The set as the loader takes it; constant, like the table it is made from,
// and in place for as long as a decoding may read it.
const TextureSource* embeddedTextureSources() {
    static const std::array<TextureSource, embeddedImageCount> sources = [] {
        std::array<TextureSource, embeddedImageCount> list{};
        for (int i = 0; i < embeddedImageCount; ++i) {
            const EmbeddedImage& image = embeddedImages[i];
            list[size_t(i)] = TextureSource{image.id, image.blob.data, embeddedLength(image.blob)};
        }
        return list;
    }();
    return sources.data();
}

}  // namespace

void beginEmbeddedTextureDecoding(TextureLoader& loader) {
    if (loader.embeddedDecoding != nullptr) return;
    // One worker: the other core stays with the display's bring-up, which
    // takes about as long as decoding the whole set on one thread; the GL
    // thread decodes whatever is still left when it gets there.
    loader.embeddedDecoding =
        beginTextureSet(loader, embeddedTextureSources(), embeddedImageCount, 1, embeddedImageCount, true);
}

void loadEmbeddedTextures(TextureLoader& loader) {
    if (loader.embeddedDecoding == nullptr) {
        loadTextureSet(loader, embeddedTextureSources(), embeddedImageCount, textureDecodeWorkers);
        return;
    }
    finishTextureSet(loader, loader.embeddedDecoding);
    loader.embeddedDecoding = nullptr;
}
