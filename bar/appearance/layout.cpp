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
    if (!LoadSettings(window))
        return FALSE;
    LayoutButtons();
    for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; slot++) {
        if (buttonSlots[slot].bitmap)
            RecolourButton(buttonSlots[SLOT_BACKGROUND].bitmap, &buttonSlots[slot]);
    }
    return TRUE;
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
    DestroyTaskMenu();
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
}

// Not yet filled in: no slot has an image to place.
void LayoutButtons(void)
{
}

// Not yet filled in: the bar only answers the paint request.
void PaintBar(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}
