// The bar's appearance: its settings, drawing objects, images, button
// table, layout, painting and the battery and memory meter.
#pragma once

#include "winapi.h"

#define SETTINGS_KEY TEXT("Software\\Trelo")
#define COLOR_KEY TEXT("SOFTWARE\\Microsoft\\Color")
#define COLOR_VALUE TEXT("8")
#define DEFAULT_TASKBAR_COLOR 0x00B15712  // red 18, green 87, blue 177

#define SETTING_STRING_BYTES 522  // 260 characters and the terminator

// "DisplayItems" bits
#define DISPLAY_BACKGROUND_IMAGE 0x0001
#define DISPLAY_METER 0x0080
#define DISPLAY_SAVED 0x1000

#define TRACK_TIMER_ID 1
#define TRACK_TIMER_MS 500
#define METER_TIMER_ID 2
#define METER_TIMER_MS 1000

#define SLOT_BACKGROUND 0
#define SLOT_MENU 1
#define SLOT_OK 2
#define SLOT_CLOSE 3
#define SLOT_COUNT 4

typedef struct ButtonSlot {
    HBITMAP bitmap;
    RECT rect;
    int shown;
    int enabled;
} ButtonSlot;

typedef struct BarSettings {
    int tapHoldClose;
    DWORD displayItems;
    COLORREF backgroundColor;
    BYTE buttonOrder[2];
} BarSettings;

extern BarSettings barSettings;

extern HDC offscreenDC;
extern HBITMAP offscreenBitmap;
extern HICON rowCloseIcon;
extern HICON rowCloseIconSelected;
extern HFONT menuFont;
extern UINT_PTR trackTimer;
extern UINT_PTR meterTimer;
extern BOOL backgroundBuiltIn;  // slot 0 holds the newer shell's built-in strip

extern ButtonSlot buttonSlots[SLOT_COUNT];
extern int pressedSlot;
extern int okCloseSlot;

// Settings store
BOOL LoadSettings(HWND window);
void LoadMenuObjects(void);
void ReadTaskbarColor(void);

// Bitmap loading and recolouring
HBITMAP LoadButtonBitmap(HWND window, BOOL fromResource, LPCWSTR source);
HBITMAP RepeatToWidth(HWND window, HBITMAP image, int width);
void CreateMenuFont(void);
void RecolourButton(HBITMAP background, ButtonSlot* slot);

// Layout and painting
BOOL ReloadAppearance(HWND window);
void ReleaseAppearance(void);
void LayoutButtons(void);
void PaintBar(HWND window);

// Battery and memory meter
void UpdateMeter(void);
int MeterFirstColumn(void);  // the leftmost column the meter paints
