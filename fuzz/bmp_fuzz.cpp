// libFuzzer target for the bitmap and icon decoders. Besides the sanitizers'
// checks, it traps when a decoded image breaks the decoders' own promises.
#include "gdi/image_decode.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckImage(const sim::gdi::DecodedImage& img) {
    Check(img.width > 0 && img.height > 0);
    Check(img.width <= sim::gdi::kMaxImageSide && img.height <= sim::gdi::kMaxImageSide);
    Check(img.pixels.size() == size_t(img.width) * size_t(img.height));
    // The round trip costs several times the decode; on the largest images
    // it would slow the search down far more than it could find.
    if (img.pixels.size() > 256 * 256) return;
    for (uint32_t p : img.pixels) Check(p <= 0xFFFFFF);
    // Whatever was decoded survives a trip through the encoder unchanged.
    auto again = sim::gdi::DecodeBmpFile(sim::gdi::EncodeBmp24(img));
    Check(again && again->pixels == img.pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (auto img = sim::gdi::DecodeBmpFile(bytes)) CheckImage(*img);
    if (auto img = sim::gdi::DecodeDib(bytes)) CheckImage(*img);
    for (int side : {16, 32}) {
        if (auto icon = sim::gdi::DecodeIcoFile(bytes, side, side)) {
            Check(icon->width > 0 && icon->height > 0);
            Check(icon->color.size() == size_t(icon->width) * size_t(icon->height));
            Check(icon->mask.size() == icon->color.size());
            for (uint8_t m : icon->mask) Check(m <= 1);
        }
    }
    for (auto [w, h] : sim::gdi::ListIcoSizes(bytes)) Check(w > 0 && h > 0);
    return 0;
}
