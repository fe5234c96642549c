// The bar's settings loader: the registry schema with its defaults, the
// drawing objects, the images for the background and the buttons, and the
// two timers.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "resources/resource.h"

BarSettings barSettings = {0, 0, 0, {0, 1}};
HDC offscreenDC = NULL;
HBITMAP offscreenBitmap = NULL;
HICON rowCloseIcon = NULL;
HICON rowCloseIconSelected = NULL;
HFONT menuFont = NULL;
UINT_PTR trackTimer = 0;
UINT_PTR meterTimer = 0;
BOOL backgroundBuiltIn = FALSE;

static BOOL ReadDword(HKEY key, LPCWSTR name, DWORD* value)
{
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, NULL, NULL, (LPBYTE)&data, &size) != ERROR_SUCCESS)
        return FALSE;
    *value = data;
    return TRUE;
}

// Reads a string value of at most 260 characters; anything longer counts as absent.
static BOOL ReadString(HKEY key, LPCWSTR name, WCHAR* text)
{
    DWORD size = SETTING_STRING_BYTES;
    if (RegQueryValueExW(key, name, NULL, NULL, (LPBYTE)text, &size) != ERROR_SUCCESS)
        return FALSE;
    // The stored text need not carry its terminator.
    DWORD chars = size / sizeof(WCHAR);
    text[chars < MAX_PATH ? chars : MAX_PATH] = 0;
    return TRUE;
}

static HKEY OpenOrCreateKey(HKEY parent, LPCWSTR name)
{
    HKEY key = NULL;
    DWORD disposition;
    if (RegCreateKeyExW(parent, name, 0, (LPWSTR)TEXT(""), 0, KEY_ALL_ACCESS, NULL, &key, &disposition) !=
        ERROR_SUCCESS)
        return NULL;
    return key;
}

// The shell's taskbar colour; also re-read when the system's settings change.
void ReadTaskbarColor(void)
{
    HKEY key = OpenOrCreateKey(HKEY_LOCAL_MACHINE, COLOR_KEY);
    if (!key) {
        barSettings.backgroundColor = GetSysColor(COLOR_ACTIVECAPTION);
        return;
    }
    // Only a whole COLORREF counts: a shorter value would leave part of the old colour.
    DWORD color = 0;
    DWORD size = sizeof(color);
    if (RegQueryValueExW(key, COLOR_VALUE, NULL, NULL, (LPBYTE)&color, &size) == ERROR_SUCCESS &&
        size == sizeof(color))
        barSettings.backgroundColor = color;
    else
        barSettings.backgroundColor = DEFAULT_TASKBAR_COLOR;
    RegCloseKey(key);
}

static void LoadBackground(HWND window, HKEY settings)
{
    HBITMAP bitmap = NULL;
    if (barSettings.displayItems & DISPLAY_BACKGROUND_IMAGE) {
        WCHAR path[MAX_PATH + 1];
        if (ReadString(settings, TEXT("ImageFile"), path))
            bitmap = LoadButtonBitmap(window, FALSE, path);
    } else if (newShell) {
        bitmap = LoadButtonBitmap(window, TRUE, MAKEINTRESOURCE(UseLargeSet() ? IDB_STRIP : IDB_STRIP_SMALL));
        backgroundBuiltIn = bitmap != NULL;
    }
    if (bitmap) {
        buttonSlots[SLOT_BACKGROUND].bitmap = bitmap;
        buttonSlots[SLOT_BACKGROUND].shown = 1;
        buttonSlots[SLOT_BACKGROUND].enabled = 1;
    }
}

// The built-in images of the three buttons, by density and shell generation.
static void ChooseBuiltInButtons(int ids[3])
{
    BOOL large = UseLargeSet();
    ids[0] = large ? IDB_MENU : IDB_MENU_SMALL;
    if (newShell) {
        ids[1] = large ? IDB_OK_SHADED : IDB_OK_SHADED_SMALL;
        ids[2] = large ? IDB_CLOSE_SHADED : IDB_CLOSE_SHADED_SMALL;
    } else {
        ids[1] = large ? IDB_OK : IDB_OK_SMALL;
        ids[2] = large ? IDB_CLOSE : IDB_CLOSE_SMALL;
    }
}

static BOOL LoadButton(HWND window, HKEY settings, int index, int builtInId)
{
    WCHAR name[16];
    wsprintfW(name, TEXT("%s%d"), TEXT("Icon"), index);
    HKEY key = OpenOrCreateKey(settings, name);
    if (!key)
        return FALSE;
    DWORD display = 0;
    WCHAR path[MAX_PATH + 1];
    if (ReadDword(key, TEXT("Display"), &display) && display != 0 && ReadString(key, TEXT("File"), path)) {
        HBITMAP bitmap = LoadButtonBitmap(window, FALSE, path);
        if (!bitmap) {
            if (index == 0 && (barSettings.displayItems & DISPLAY_METER))
                builtInId = UseLargeSet() ? IDB_METER : IDB_METER_SMALL;
            bitmap = LoadButtonBitmap(window, TRUE, MAKEINTRESOURCE(builtInId));
        }
        if (bitmap) {
            ButtonSlot* slot = &buttonSlots[index + 1];
            slot->bitmap = bitmap;
            slot->shown = 1;
            slot->enabled = 1;
        }
    }
    RegCloseKey(key);
    return TRUE;
}

// The task menu's font and close boxes, made at its first opening after a
// load: the bar's start and its reloads paint without them.
void LoadMenuObjects(void)
{
    int iconSize = RowIconSize();
    if (!rowCloseIcon)
        rowCloseIcon = (HICON)LoadImageW(barInstance, MAKEINTRESOURCE(IDI_CLOSE_BOX), IMAGE_ICON, iconSize, iconSize, 0);
    if (!rowCloseIconSelected)
        rowCloseIconSelected =
            (HICON)LoadImageW(barInstance, MAKEINTRESOURCE(IDI_CLOSE_BOX_SELECTED), IMAGE_ICON, iconSize, iconSize, 0);
    if (!menuFont)
        CreateMenuFont();
}

BOOL LoadSettings(HWND window)
{
    HDC windowDC = GetDC(window);
    ReleaseAppearance();
    offscreenDC = CreateCompatibleDC(windowDC);
    offscreenBitmap = CreateCompatibleBitmap(windowDC, MaxBarWidth(), taskbarRect.bottom - taskbarRect.top);
    SetBkMode(offscreenDC, TRANSPARENT);
    ReleaseDC(window, windowDC);

    HKEY settings = OpenOrCreateKey(HKEY_CURRENT_USER, SETTINGS_KEY);
    if (!settings)
        return FALSE;

    DWORD value = 0;
    barSettings.tapHoldClose = 0;
    if (ReadDword(settings, TEXT("TapHoldClose"), &value)) {
        barSettings.tapHoldClose = (int)value;
    } else {
        DWORD off = 0;
        RegSetValueExW(settings, TEXT("TapHoldClose"), 0, REG_DWORD, (const BYTE*)&off, sizeof(off));
    }

    barSettings.displayItems = DISPLAY_SAVED;
    if (ReadDword(settings, TEXT("DisplayItems"), &value))
        barSettings.displayItems = value;

    ReadTaskbarColor();
    if (ReadDword(settings, TEXT("bgType"), &value) && value == 1 && ReadDword(settings, TEXT("bgColor"), &value))
        barSettings.backgroundColor = value;

    LoadBackground(window, settings);

    int builtIn[3];
    ChooseBuiltInButtons(builtIn);
    for (int index = 0; index < 3; index++) {
        if (!LoadButton(window, settings, index, builtIn[index])) {
            RegCloseKey(settings);
            return FALSE;
        }
    }

    BYTE order[2];
    DWORD size = sizeof(order);
    if (RegQueryValueExW(settings, TEXT("Order"), NULL, NULL, order, &size) == ERROR_SUCCESS && size == 2) {
        barSettings.buttonOrder[0] = order[0];
        barSettings.buttonOrder[1] = order[1];
    }
    RegCloseKey(settings);

    trackTimer = SetTimer(window, TRACK_TIMER_ID, TRACK_TIMER_MS, NULL);
    if (barSettings.displayItems & DISPLAY_METER)
        meterTimer = SetTimer(window, METER_TIMER_ID, METER_TIMER_MS, NULL);
    return TRUE;
}
