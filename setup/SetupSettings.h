// The settings tool's record of every setting of the bar. The sheet owns it;
// the Images, Buttons and Order pages edit it through a pointer.
#pragma once

#include "winapi.h"

// Texts of the record hold at most this many characters, and their terminator.
#define SETTINGS_TEXT_CHARS 260
// Colours remembered as the colour chooser's custom colours.
#define BACKGROUND_HISTORY 16

// Background kinds ("bgType").
#define BGTYPE_SYSTEM 0
#define BGTYPE_COLOR 1
#define BGTYPE_IMAGE 2

// Buttons of the bar, as entries of Icon and bytes of Order.
#define BUTTON_MENU 0
#define BUTTON_OK 1
#define BUTTON_CLOSE 2
#define BUTTON_COUNT 3
#define ORDER_MENU 0
#define ORDER_OKCLOSE 1

struct IconSetting {
    BOOL Display;                          // the bar shows the button; never changed by the tool
    WCHAR File[SETTINGS_TEXT_CHARS + 1];   // bitmap file, empty for the built-in image
};

struct SetupSettings {
    WCHAR ImageFile[SETTINGS_TEXT_CHARS + 1];  // background bitmap file, empty when none
    IconSetting Icon[BUTTON_COUNT];            // menu button, "ok" image, close image
    BYTE Order[2];                             // left and right position: ORDER_MENU or ORDER_OKCLOSE
    COLORREF bgColor;
    int bgType;                                // BGTYPE_*
    BOOL UseBatteryAndMemory;                  // the menu button shows the meter
    int TapHoldClose;                          // non-zero: tap-and-hold closes
    COLORREF bgCustom[BACKGROUND_HISTORY];     // the last distinct background colours saved
    int bgIndex;                               // the history entry the next new colour takes
};
