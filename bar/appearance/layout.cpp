// The button table, its layout and the painting of the bar, and the two
// operations around every load of the settings.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "tasks/tasks.h"

ButtonSlot buttonSlots[SLOT_COUNT];
int pressedSlot = -1;
int okCloseSlot = 2;

BOOL ReloadAppearance(HWND window)
{
    BOOL loaded = LoadSettings(window);
    if (loaded) {
        LayoutButtons();
        // The built-in strip is as wide as the bar's usual width; it repeats
        // over the room a bar grown for its faces takes.
        if (backgroundBuiltIn)
            buttonSlots[SLOT_BACKGROUND].bitmap = RepeatToWidth(window, buttonSlots[SLOT_BACKGROUND].bitmap, barWidth);
        for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; slot++) {
            if (buttonSlots[slot].bitmap)
                RecolourButton(buttonSlots[SLOT_BACKGROUND].bitmap, &buttonSlots[slot]);
        }
    }
    // The bar takes the width the layout chose; after a failed load, the usual one.
    FitBarToWidth();
    return loaded;
}

// Frees everything a load made and returns to the defaults; harmless to repeat.
void ReleaseAppearance(void)
{
    if (trackTimer) {
        KillTimer(barWindow, TRACK_TIMER_ID);
        trackTimer = 0;
    }
    if (meterTimer) {
        KillTimer(barWindow, METER_TIMER_ID);
        meterTimer = 0;
    }
    if (offscreenDC) {
        DeleteDC(offscreenDC);
        offscreenDC = NULL;
    }
    if (offscreenBitmap) {
        DeleteObject(offscreenBitmap);
        offscreenBitmap = NULL;
    }
    DestroyTaskMenu();
    if (rowCloseIcon) {
        DestroyIcon(rowCloseIcon);
        rowCloseIcon = NULL;
    }
    if (rowCloseIconSelected) {
        DestroyIcon(rowCloseIconSelected);
        rowCloseIconSelected = NULL;
    }
    if (menuFont) {
        DeleteObject(menuFont);
        menuFont = NULL;
    }
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        if (buttonSlots[slot].bitmap) {
            DeleteObject(buttonSlots[slot].bitmap);
            buttonSlots[slot].bitmap = NULL;
        }
        SetRectEmpty(&buttonSlots[slot].rect);
        buttonSlots[slot].shown = 0;
        buttonSlots[slot].enabled = 0;
    }
    barSettings.buttonOrder[0] = 0;
    barSettings.buttonOrder[1] = 1;
    okCloseSlot = -1;
    barWidth = MinBarWidth();
    backgroundBuiltIn = FALSE;
}

static BOOL BitmapSize(HBITMAP bitmap, SIZE* size)
{
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
        return FALSE;
    size->cx = info.bmWidth;
    size->cy = info.bmHeight;
    return TRUE;
}

// The image that gives a position its size. The ok and close faces share one
// position: without an ok image the close image sizes it. A position with no
// image at all takes no room.
static BOOL PositionSize(int slot, SIZE* size)
{
    if (BitmapSize(buttonSlots[slot].bitmap, size))
        return TRUE;
    return slot == SLOT_OK && BitmapSize(buttonSlots[SLOT_CLOSE].bitmap, size);
}

// The first column of a button's image that shows anything: its key colour
// (the bottom-left pixel) becomes the bar's background. The meter paints
// into the menu button's image from its own first column on.
static int FirstDrawnColumn(int slot)
{
    BITMAP image = {};
    if (!GetObjectW(buttonSlots[slot].bitmap, sizeof(image), &image) || !image.bmBits)
        return 0;
    const BYTE* pixels = (const BYTE*)image.bmBits;
    int rowLength = (image.bmWidthBytes + 3) & ~3;
    int first = image.bmWidth;
    for (int y = 0; y < image.bmHeight; y++) {
        const BYTE* row = pixels + y * rowLength;
        for (int x = 0; x < first; x++) {
            const BYTE* pixel = row + 3 * x;
            if (pixel[0] != pixels[0] || pixel[1] != pixels[1] || pixel[2] != pixels[2]) {
                first = x;
                break;
            }
        }
    }
    if (slot == SLOT_MENU && (barSettings.displayItems & DISPLAY_METER) && MeterFirstColumn() < first)
        first = MeterFirstColumn();
    return first;
}

// How wide the bar must be for the placed positions, whose rectangles count
// from its right end (x 0): the ok/close position lies whole on the bar, and
// of the menu button only its blank margin may overhang the left edge, as it
// does in the usual order. Never narrower than the usual width, nor wider
// than MaxBarWidth, beyond which a face is cut as before.
static int WidthForButtons(const BOOL placed[SLOT_COUNT])
{
    int width = MinBarWidth();
    if (placed[SLOT_OK] && -buttonSlots[SLOT_OK].rect.left > width)
        width = -buttonSlots[SLOT_OK].rect.left;
    if (placed[SLOT_MENU]) {
        int drawnLeft = buttonSlots[SLOT_MENU].rect.left + FirstDrawnColumn(SLOT_MENU);
        if (-drawnLeft > width)
            width = -drawnLeft;
    }
    return width < MaxBarWidth() ? width : MaxBarWidth();
}

// Places the two positions edge to edge from the bar's right end, in the
// order chosen, and widens the bar to the left where a face would otherwise
// be cut (the swapped order puts the ok/close face at the left end).
void LayoutButtons(void)
{
    int x = 0;
    int available = barRect.bottom;
    BOOL placed[SLOT_COUNT] = {FALSE, FALSE, FALSE, FALSE};
    // The right position first, then the left one.
    for (int position = 1; position >= 0; position--) {
        BYTE button = barSettings.buttonOrder[position];
        if (button > 1)
            continue;
        int slot = button == 0 ? SLOT_MENU : SLOT_OK;
        SIZE size;
        if (!PositionSize(slot, &size))
            continue;
        RECT* rect = &buttonSlots[slot].rect;
        rect->right = x;
        rect->left = x - size.cx;
        x = rect->left;
        if (available < size.cy) {
            rect->top = 0;
            rect->bottom = available;
        } else {
            rect->top = (available - size.cy) / 2;
            rect->bottom = rect->top + size.cy;
        }
        placed[slot] = TRUE;
    }

    barWidth = WidthForButtons(placed);
    barRect.right = barWidth;
    for (int slot = SLOT_MENU; slot <= SLOT_OK; slot++) {
        if (placed[slot])
            OffsetRect(&buttonSlots[slot].rect, barWidth, 0);
    }
    buttonSlots[SLOT_CLOSE].rect = buttonSlots[SLOT_OK].rect;
    if (buttonSlots[SLOT_BACKGROUND].shown)
        buttonSlots[SLOT_BACKGROUND].rect = barRect;
}

static void FillWithBackgroundColour(HDC dc, const RECT* area)
{
    HBRUSH brush = CreateSolidBrush(barSettings.backgroundColor);
    FillRect(dc, area, brush);
    DeleteObject(brush);
}

// Whether the background image reaches over the whole area.
static BOOL ImageCovers(HBITMAP image, const RECT* area)
{
    SIZE size;
    return BitmapSize(image, &size) && area->right <= size.cx && area->bottom <= size.cy;
}

static void CopyBitmap(HDC target, const RECT* area, HDC scratch, HBITMAP bitmap, int sourceX, int sourceY)
{
    HGDIOBJ previous = SelectObject(scratch, bitmap);
    BitBlt(target, area->left, area->top, area->right - area->left, area->bottom - area->top, scratch, sourceX,
           sourceY, SRCCOPY);
    SelectObject(scratch, previous);
}

// Composes the update rectangle off screen and copies it to the window in one go.
void PaintBar(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!offscreenDC || !offscreenBitmap) {
        EndPaint(window, &ps);
        return;
    }
    const RECT* update = &ps.rcPaint;
    HDC scratch = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(offscreenDC, offscreenBitmap);

    HBITMAP background = buttonSlots[SLOT_BACKGROUND].bitmap;
    // Where a user's image is smaller than the bar, the bar's colour shows.
    if (!background || !ImageCovers(background, update))
        FillWithBackgroundColour(offscreenDC, update);
    if (background)
        CopyBitmap(offscreenDC, update, scratch, background, update->left, update->top);

    for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; slot++) {
        const ButtonSlot* button = &buttonSlots[slot];
        RECT overlap;
        if (!button->shown || !button->bitmap || !IntersectRect(&overlap, &button->rect, update))
            continue;
        if (slot == SLOT_CLOSE && !button->enabled)
            continue;
        CopyBitmap(offscreenDC, &button->rect, scratch, button->bitmap, 0, 0);
        if (pressedSlot == slot)
            DrawEdge(offscreenDC, (RECT*)&button->rect, BDR_SUNKENINNER, BF_RECT);
    }
    DeleteDC(scratch);

    BitBlt(dc, update->left, update->top, update->right - update->left, update->bottom - update->top, offscreenDC,
           update->left, update->top, SRCCOPY);
    SelectObject(offscreenDC, previous);
    EndPaint(window, &ps);
}
