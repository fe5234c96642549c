// The device's screen as the driver sees it: pixels, PNG screenshots, and
// the count of live objects.
#include <png.h>

#include <cstdio>

#include "gdi/gdi.h"
#include "kernel/device_state.h"
#include "wm/window_manager.h"

namespace sim {

// Answers questions about the device from state that the graphics table, window manager and kernel
// hold. Screen pixels are composed anew for each request, so nothing here caches an image. A
// screenshot takes that composed image, splits its pixels into bytes and passes the rows to the
// PNG writer. Repaint costs are added up as paints are reported and read back later, by window or
// in total.
std::vector<uint32_t> Device::ScreenPixels() const {
    return state_->gdi->Compose(RECT{0, 0, state_->screenWidth, state_->screenHeight});
}

uint32_t Device::ScreenPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= state_->screenWidth || y >= state_->screenHeight) return 0;
    // Asking for a 1 by 1 rectangle avoids composing the whole screen for one pixel.
    std::vector<uint32_t> one = state_->gdi->Compose(RECT{x, y, x + 1, y + 1});
    return one.empty() ? 0 : one[0];
}

namespace {
// Writes 8-bit RGB rows as a PNG file the quick way: zlib's fastest level
// and no search for row filters, which is what makes writing slow; the
// file comes out somewhat larger.
bool WritePng(const std::string& path, int width, int height, std::vector<png_byte>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a nonzero value, which skips to the
    // cleanup with ok still false. That is why ok changes only after the last write call.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first in the condition so that the file is closed even after a failed write;
    // its own result counts because buffered bytes may fail to reach the disk only now.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}
}  // namespace

bool Device::Screenshot(const std::string& pngPath) const {
    const int width = state_->screenWidth, height = state_->screenHeight;
    std::vector<uint32_t> pixels = ScreenPixels();
    std::vector<png_byte> rgb(pixels.size() * 3);
    // The casts keep the low 8 bits: 0x00123456 becomes the bytes 0x12, 0x34, 0x56.
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<png_byte>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<png_byte>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<png_byte>(pixels[i]);
    }
    return WritePng(pngPath, width, height, rgb);
}

void Gdi::CountRepaint(HWND window, const RECT& area) {
    // An inverted rectangle must stop here: a width of -1 would turn into a huge unsigned count.
    if (area.right <= area.left || area.bottom <= area.top) return;
    uint64_t pixels = uint64_t(area.right - area.left) * uint64_t(area.bottom - area.top);
    repainted_[reinterpret_cast<uintptr_t>(window)] += pixels;
    // Kept apart from the map, so the total still includes windows whose own counts were erased.
    repaintedTotal_ += pixels;
}

uint64_t Gdi::Repainted(HWND window) const {
    if (!window) return repaintedTotal_;
    auto it = repainted_.find(reinterpret_cast<uintptr_t>(window));
    return it == repainted_.end() ? 0 : it->second;
}

uint64_t Device::RepaintedPixels(HWND window) const { return state_->gdi->Repainted(window); }

size_t Device::KeptPixelBytes() { return gdi::KeptPixelBytes(); }

ObjectCounts Device::LiveObjects() const {
    gdi::LiveCounts g = state_->gdi->Live();
    ObjectCounts n;
    n.bitmaps = g.bitmaps;
    n.dcs = g.dcs;
    n.brushes = g.brushes;
    n.pens = g.pens;
    n.fonts = g.fonts;
    n.icons = g.icons;
    n.menus = state_->wm->LiveMenus();
    n.handles = state_->kernel->LiveHandles();
    for (const auto& w : state_->wm->All())
        if (!w->destroyed) ++n.windows;
    return n;
}

}  // namespace sim
