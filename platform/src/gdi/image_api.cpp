// Images from a program's resources and from files: LoadBitmapW,
// LoadImageW, SHLoadDIBitmap; icons: DrawIconEx, DestroyIcon.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <tuple>

#include "gdi/bitmaps.h"
#include "gdi/image_decode.h"
#include "kernel/device_state.h"
#include "ppc/kernel.h"
#include "ppc/shell.h"
#include "sim/resource_table.h"

using namespace sim;
using namespace sim::gdi;

namespace {
constexpr unsigned kRtBitmap = 2;
constexpr unsigned kRtGroupIcon = 14;
constexpr DWORD kErrorResourceNameNotFound = 1814;
// Files larger than this are not read: no bitmap the decoder takes is.
constexpr uintmax_t kMaxImageFileBytes = uintmax_t{64} << 20;
// Icons are not made larger than this on either side.
constexpr int kMaxIconSide = 1024;

// A resource of the program `instance` belongs to, by number or by name.
std::span<const uint8_t> FindResourceData(HINSTANCE instance, unsigned type, LPCWSTR name, Process** owner) {
    if (!instance) Unsupported("loading the system's own images (a null instance)");
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    Process* p = K().ProcessOfInstance(instance);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    *owner = p;
    bool byNumber = IS_INTRESOURCE(name);
    for (const SimResourceEntry* r = p->image.resources; r && r->data; ++r) {
        if (r->typeName || r->typeId != type) continue;
        bool match = byNumber ? !r->name && r->id == static_cast<unsigned>(reinterpret_cast<uintptr_t>(name))
                              : r->name && EqualNoCase(r->name, FromPtr(name));
        if (match) return {r->data, r->size};
    }
    SetLastError(kErrorResourceNameNotFound);
    return {};
}

// A loaded image's resources, decoded once: each load copies the pixels into
// an object of its own, which the program may change and delete as it likes,
// as the system shares a module's resources between the loads of it.
struct DecodedResources {
    using Key = std::tuple<const uint8_t*, int, int>;  // resource data, width, height
    struct IconPixels {
        std::vector<uint32_t> color;
        std::vector<uint8_t> mask;
    };
    std::map<const uint8_t*, std::shared_ptr<const DecodedImage>> bitmaps;  // as stored
    std::map<Key, std::vector<uint32_t>> scaledBitmaps;
    std::map<Key, IconPixels> icons;
};

// Sizes asked of one resource are few; a program asking for ever new sizes
// gets them decoded each time rather than the cache growing without end.
constexpr size_t kMaxCachedSizes = 64;

DecodedResources& Decoded(Process* p) {
    if (!p->image.decodedResources) p->image.decodedResources = std::make_shared<DecodedResources>();
    return *static_cast<DecodedResources*>(p->image.decodedResources.get());
}

HBITMAP LoadResourceBitmap(HINSTANCE instance, LPCWSTR name, int cx, int cy) {
    Process* p = nullptr;
    auto data = FindResourceData(instance, kRtBitmap, name, &p);
    if (data.empty()) return nullptr;
    DecodedResources& cache = Decoded(p);
    auto it = cache.bitmaps.find(data.data());
    if (it == cache.bitmaps.end()) {
        auto image = DecodeBmpFile(data);
        if (!image) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
        it = cache.bitmaps.emplace(data.data(), std::make_shared<const DecodedImage>(std::move(*image))).first;
    }
    const DecodedImage& image = *it->second;
    int width = cx ? cx : image.width;
    int height = cy ? cy : image.height;
    if (width == image.width && height == image.height) {
        Bitmap* b = NewBitmap(width, height, image.pixels);
        return b ? reinterpret_cast<HBITMAP>(b->handle) : nullptr;
    }
    if (!SizeAllowed(width, height)) return nullptr;
    DecodedResources::Key key{data.data(), width, height};
    auto scaled = cache.scaledBitmaps.find(key);
    Bitmap* b = nullptr;
    if (scaled != cache.scaledBitmaps.end()) {
        b = NewBitmap(width, height, scaled->second);
    } else {
        b = NewBitmap(width, height, Scale(image.pixels, image.width, image.height, width, height));
        if (b && cache.scaledBitmaps.size() < kMaxCachedSizes) cache.scaledBitmaps.emplace(key, b->xrgb);
    }
    return b ? reinterpret_cast<HBITMAP>(b->handle) : nullptr;
}

HICON LoadResourceIcon(HINSTANCE instance, LPCWSTR name, int cx, int cy) {
    Process* p = nullptr;
    auto data = FindResourceData(instance, kRtGroupIcon, name, &p);
    if (data.empty()) return nullptr;
    return NewIconFromIco(data, cx, cy, p);
}
HICON NewIcon(int cx, int cy, DecodedResources::IconPixels pixels) {
    auto icon = std::make_unique<Icon>();
    icon->width = cx;
    icon->height = cy;
    icon->color = std::move(pixels.color);
    icon->mask = std::move(pixels.mask);
    return reinterpret_cast<HICON>(G().Add(std::move(icon))->handle);
}
}  // namespace

HICON sim::gdi::NewIconFromIco(std::span<const uint8_t> data, int cx, int cy, Process* cacheOwner) {
    // Asked again at a size decoded before: the file need not be read again.
    DecodedResources* cache = cacheOwner ? &Decoded(cacheOwner) : nullptr;
    if (cache && cx && cy) {
        auto known = cache->icons.find(DecodedResources::Key{data.data(), cx, cy});
        if (known != cache->icons.end()) return NewIcon(cx, cy, known->second);
    }
    auto sizes = ListIcoSizes(data);
    if (sizes.empty()) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    // No size asked: the size of the icon's first image.
    if (!cx) cx = sizes.front().first;
    if (!cy) cy = sizes.front().second;
    if (cx > kMaxIconSide || cy > kMaxIconSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DecodedResources::Key key{data.data(), cx, cy};
    auto it = cache ? cache->icons.find(key) : decltype(cache->icons.end()){};
    DecodedResources::IconPixels pixels;
    if (cache && it != cache->icons.end()) {
        pixels = it->second;
    } else {
        auto image = DecodeIcoFile(data, cx, cy);
        if (!image || image->width <= 0 || image->height <= 0) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
        if (image->width == cx && image->height == cy) {
            pixels.color = std::move(image->color);
            pixels.mask = std::move(image->mask);
        } else {
            pixels.color = Scale(image->color, image->width, image->height, cx, cy);
            pixels.mask = Scale(image->mask, image->width, image->height, cx, cy);
        }
        if (cache && cache->icons.size() < kMaxCachedSizes) cache->icons.emplace(key, pixels);
    }
    return NewIcon(cx, cy, std::move(pixels));
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    return LoadResourceBitmap(hInstance, lpBitmapName, 0, 0);
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if (fuLoad != LR_DEFAULTCOLOR) Unsupported("LoadImageW with load flags");
    if (cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (type) {
        case IMAGE_BITMAP:
            return LoadResourceBitmap(hInst, name, cx, cy);
        case IMAGE_ICON:
            return LoadResourceIcon(hInst, name, cx, cy);
        default:
            Unsupported("LoadImageW of a cursor");
    }
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
    if (istepIfAniCur || hbrFlickerFreeDraw) Unsupported("DrawIconEx of animated icons or without flicker");
    if (diFlags != DI_NORMAL) Unsupported("DrawIconEx other than DI_NORMAL");
    DC* dc = G().FindDC(hdc);
    Icon* icon = G().Find<Icon>(hIcon);
    if (!dc || !icon || cxWidth < 0 || cyWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t cx = cxWidth ? cxWidth : icon->width;
    int64_t cy = cyWidth ? cyWidth : icon->height;
    auto t = G().DrawTarget(dc, "DrawIconEx", Rows{yTop, yTop + cy});
    if (!t) return FALSE;
    const Clip& c = t->clip;
    int64_t i0 = std::max<int64_t>(0, int64_t{c.left} - xLeft), i1 = std::min<int64_t>(cx, int64_t{c.right} - xLeft);
    int64_t j0 = std::max<int64_t>(0, int64_t{c.top} - yTop), j1 = std::min<int64_t>(cy, int64_t{c.bottom} - yTop);
    // Where the mask is set the picture underneath shows through.
    if (cx == icon->width && cy == icon->height && t->pixels.xrgb && !t->pixels.mono) {
        // At its own size into the device's own pixels: row by row, as Set would store them.
        for (int64_t j = j0; j < j1; ++j) {
            uint32_t* row = reinterpret_cast<uint32_t*>(t->pixels.Row(static_cast<int>(yTop + j)));
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(icon->width);
            for (int64_t i = i0; i < i1; ++i)
                if (!icon->mask[k + static_cast<size_t>(i)])
                    row[xLeft + i] = icon->color[k + static_cast<size_t>(i)] & 0xFFFFFF;
        }
        return TRUE;
    }
    for (int64_t j = j0; j < j1; ++j) {
        size_t sy = static_cast<size_t>(j * icon->height / cy);
        for (int64_t i = i0; i < i1; ++i) {
            size_t k = sy * static_cast<size_t>(icon->width) + static_cast<size_t>(i * icon->width / cx);
            if (!icon->mask[k]) t->pixels.Set(static_cast<int>(xLeft + i), static_cast<int>(yTop + j), icon->color[k]);
        }
    }
    return TRUE;
}

BOOL DestroyIcon(HICON hIcon) {
    Icon* icon = G().Find<Icon>(hIcon);
    if (!icon || icon->stock) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    G().Remove(icon);
    return TRUE;
}

HBITMAP SHLoadDIBitmap(LPCWSTR szFileName) {
    if (!szFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string host = K().files.Resolve(FromPtr(szFileName));
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (static_cast<uintmax_t>(st.st_size) > kMaxImageFileBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::ifstream in(host, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto image = DecodeBmpFile(bytes);
    if (!image) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    Bitmap* b = NewDibSection(image->width, image->height);
    if (!b) return nullptr;
    PixelTarget t = b->Target();
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            t.Set(x, y, image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)]);
    return reinterpret_cast<HBITMAP>(b->handle);
}
