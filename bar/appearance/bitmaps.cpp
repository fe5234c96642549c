// Loading the bar's images into 24-bit pixel memory, recolouring the
// buttons into the bar's background, and the task menu's bold font.
#include "appearance/appearance.h"
#include "core/bar.h"

// Images never grow taller than the bar itself.
static int BarHeightLimit(void)
{
    return TaskbarHeight();
}

// A DIB's rows in memory are 4-byte aligned; rounding up keeps to that even
// where a system reports a shorter (merely even) row length.
static int RowLengthOf(int bytes)
{
    return (bytes + 3) & ~3;
}

// A 24-bit DIB section for a window's DC, its pixels at *bits. A positive
// height keeps the rows bottom-up, as the recolouring and the meter expect.
static HBITMAP CreateDib24(HDC windowDC, int width, int height, void** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, bits, NULL, 0);
}

HBITMAP LoadButtonBitmap(HWND window, BOOL fromResource, LPCWSTR source)
{
    HBITMAP sourceBitmap = fromResource ? LoadBitmapW(barInstance, source) : SHLoadDIBitmap(source);
    if (!sourceBitmap)
        return NULL;

    BITMAP size = {};
    if (!GetObjectW(sourceBitmap, sizeof(size), &size) || size.bmWidth <= 0 || size.bmHeight <= 0) {
        DeleteObject(sourceBitmap);
        return NULL;
    }
    int width = size.bmWidth;
    int height = size.bmHeight < BarHeightLimit() ? size.bmHeight : BarHeightLimit();

    // The load's off-screen context is compatible with the window already.
    HDC windowDC = offscreenDC ? offscreenDC : GetDC(window);
    void* bits = NULL;
    HBITMAP copy = CreateDib24(windowDC, width, height, &bits);
    if (!copy) {
        if (windowDC != offscreenDC)
            ReleaseDC(window, windowDC);
        DeleteObject(sourceBitmap);
        return NULL;
    }

    HDC copyDC = CreateCompatibleDC(windowDC);
    HDC sourceDC = CreateCompatibleDC(windowDC);
    HGDIOBJ previousCopy = SelectObject(copyDC, copy);
    HGDIOBJ previousSource = SelectObject(sourceDC, sourceBitmap);
    // A taller source loses its bottom rows; fewer colours become 24 bits.
    BitBlt(copyDC, 0, 0, width, height, sourceDC, 0, 0, SRCCOPY);
    SelectObject(copyDC, previousCopy);
    SelectObject(sourceDC, previousSource);

    DeleteObject(sourceBitmap);
    DeleteDC(copyDC);
    DeleteDC(sourceDC);
    if (windowDC != offscreenDC)
        ReleaseDC(window, windowDC);
    return copy;
}

// A copy of a 24-bit DIB section `width` pixels wide, whose columns repeat
// the image's own from its left edge on; the image itself when it is wide
// enough or the copy cannot be made, else the copy, and the image is freed.
HBITMAP RepeatToWidth(HWND window, HBITMAP image, int width)
{
    BITMAP source = {};
    if (!image || !GetObjectW(image, sizeof(source), &source) || !source.bmBits || source.bmWidth >= width)
        return image;
    HDC windowDC = GetDC(window);
    void* bits = NULL;
    HBITMAP copy = CreateDib24(windowDC, width, source.bmHeight, &bits);
    ReleaseDC(window, windowDC);
    if (!copy)
        return image;
    const BYTE* from = (const BYTE*)source.bmBits;
    BYTE* to = (BYTE*)bits;
    int fromRow = RowLengthOf(source.bmWidthBytes);
    int toRow = RowLengthOf(width * 3);
    for (int y = 0; y < source.bmHeight; y++) {
        for (int x = 0; x < width; x++) {
            const BYTE* pixel = from + y * fromRow + 3 * (x % source.bmWidth);
            BYTE* target = to + y * toRow + 3 * x;
            target[0] = pixel[0];
            target[1] = pixel[1];
            target[2] = pixel[2];
        }
    }
    DeleteObject(image);
    return copy;
}

void CreateMenuFont(void)
{
    LOGFONT font;
    if (!GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(font), &font)) {
        menuFont = NULL;
        return;
    }
    font.lfHeight += 1;
    font.lfWeight = FW_BOLD;
    menuFont = CreateFontIndirectW(&font);
}

static int RowLength(const BITMAP* bitmap)
{
    return RowLengthOf(bitmap->bmWidthBytes);
}

static BOOL SameColour(const BYTE* pixel, const BYTE* key)
{
    return pixel[0] == key[0] && pixel[1] == key[1] && pixel[2] == key[2];
}

static void CopyColour(BYTE* pixel, const BYTE* colour)
{
    pixel[0] = colour[0];
    pixel[1] = colour[1];
    pixel[2] = colour[2];
}

void RecolourButton(HBITMAP background, ButtonSlot* slot)
{
    BITMAP button = {};
    if (!GetObjectW(slot->bitmap, sizeof(button), &button) || !button.bmBits)
        return;
    BYTE* pixels = (BYTE*)button.bmBits;
    int rowLength = RowLength(&button);
    int width = button.bmWidth;
    int height = button.bmHeight;

    // The bottom-left pixel carries the key colour; take it before anything changes.
    BYTE key[3] = {pixels[0], pixels[1], pixels[2]};
    COLORREF colour = barSettings.backgroundColor;
    BYTE plain[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};

    BITMAP back = {};
    BOOL hasBack = background && GetObjectW(background, sizeof(back), &back) && back.bmBits;
    const BYTE* backPixels = hasBack ? (const BYTE*)back.bmBits : NULL;
    int backRowLength = hasBack ? RowLength(&back) : 0;

    for (int y = 0; y < height; y++) {
        BYTE* row = pixels + y * rowLength;
        // Rows are counted from the bottom: this one lies over background row
        // bh - B + y, with B the bottom of the button on the bar.
        int backRow = hasBack ? back.bmHeight - slot->rect.bottom + y : -1;
        for (int x = 0; x < width; x++) {
            BYTE* pixel = row + 3 * x;
            if (!SameColour(pixel, key))
                continue;
            int backColumn = slot->rect.left + x;
            if (hasBack && backRow >= 0 && backRow < back.bmHeight && backColumn >= 0 && backColumn < back.bmWidth)
                CopyColour(pixel, backPixels + backRow * backRowLength + 3 * backColumn);
            else
                CopyColour(pixel, plain);  // beyond the background image the bar shows its colour
        }
    }
}
