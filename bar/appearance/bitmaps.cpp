// Loading the bar's images into 24-bit pixel memory, recolouring the
// buttons into the bar's background, and the task menu's bold font.
//
// Not yet filled in: no image loads, so every slot stays empty, and there
// is no menu font (the menu draws with the current font).
#include "appearance/appearance.h"
#include "core/bar.h"

HBITMAP LoadButtonBitmap(HWND window, BOOL fromResource, LPCWSTR source)
{
    UNREFERENCED_PARAMETER(window);
    UNREFERENCED_PARAMETER(fromResource);
    UNREFERENCED_PARAMETER(source);
    return NULL;
}

void CreateMenuFont(void)
{
    menuFont = NULL;
}

void RecolourButton(HBITMAP background, ButtonSlot* slot)
{
    UNREFERENCED_PARAMETER(background);
    UNREFERENCED_PARAMETER(slot);
}
