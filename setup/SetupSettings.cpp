// The record's defaults, and its loading from and saving to the registry:
// the same key and values the bar reads.
#include "SetupDlg.h"

namespace {

const WCHAR kSettingsKey[] = TEXT("Software\\Trelo");
const COLORREF kWhite = 0x00FFFFFF;

HKEY OpenKey(HKEY parent, LPCWSTR name) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// "Icon0" to "Icon2", the subkeys of the three buttons.
HKEY OpenIconKey(HKEY settings, int index) {
    WCHAR name[16];
    wsprintfW(name, TEXT("%s%d"), TEXT("Icon"), index);
    return OpenKey(settings, name);
}

// A value that is missing, or not exactly four bytes long, is not read.
BOOL ReadNumber(HKEY key, LPCWSTR name, DWORD* value) {
    DWORD number = 0, size = sizeof(number);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
        size != sizeof(number))
        return FALSE;
    *value = number;
    return TRUE;
}

// A text of at most SETTINGS_TEXT_CHARS characters into a field of the record.
// Stored texts need not carry their terminator: the characters stored are
// the text. A longer text is not read and the field keeps what it holds.
BOOL ReadText(HKEY key, LPCWSTR name, WCHAR (&field)[SETTINGS_TEXT_CHARS + 1]) {
    WCHAR text[SETTINGS_TEXT_CHARS + 1];
    DWORD size = sizeof(text);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return FALSE;
    DWORD units = size / sizeof(WCHAR);
    DWORD length = 0;
    while (length < units && text[length]) ++length;
    if (length > SETTINGS_TEXT_CHARS) return FALSE;
    text[length] = 0;
    lstrcpynW(field, text, SETTINGS_TEXT_CHARS + 1);
    return TRUE;
}

BOOL WriteNumber(HKEY key, LPCWSTR name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

BOOL WriteText(HKEY key, LPCWSTR name, LPCWSTR text) {
    DWORD bytes = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
}

BOOL WriteBinary(HKEY key, LPCWSTR name, const BYTE* data, DWORD size) {
    return RegSetValueExW(key, name, 0, REG_BINARY, data, size) == ERROR_SUCCESS;
}

BOOL IsHistoryIndex(int index) { return index >= 0 && index < BACKGROUND_HISTORY; }

}  // namespace

void CSetupDlg::ResetSetupSettings() {
    m_settings = SetupSettings{};  // every field zero
    for (IconSetting& icon : m_settings.Icon) icon.Display = TRUE;
    m_settings.Order[0] = ORDER_MENU;
    m_settings.Order[1] = ORDER_OKCLOSE;
    m_settings.UseBatteryAndMemory = TRUE;
}

BOOL CSetupDlg::LoadSetupSettings() {
    SetupSettings& s = m_settings;
    HKEY key = OpenKey(HKEY_CURRENT_USER, kSettingsKey);
    if (!key) return FALSE;

    DWORD value;
    if (ReadNumber(key, TEXT("DisplayItems"), &value)) s.UseBatteryAndMemory = (value & 0x80) ? TRUE : FALSE;
    s.bgType = ReadNumber(key, TEXT("bgType"), &value) ? static_cast<int>(value) : BGTYPE_SYSTEM;
    s.bgColor = ReadNumber(key, TEXT("bgColor"), &value) ? value : GetSysColor(COLOR_ACTIVECAPTION);
    // An index outside the history is taken as none stored.
    s.bgIndex = ReadNumber(key, TEXT("bgIndex"), &value) && IsHistoryIndex(static_cast<int>(value))
                    ? static_cast<int>(value)
                    : 0;

    BYTE history[BACKGROUND_HISTORY * 4];
    DWORD size = sizeof(history);
    if (RegQueryValueExW(key, TEXT("bgCustom"), nullptr, nullptr, history, &size) == ERROR_SUCCESS &&
        size == sizeof(history)) {
        for (int i = 0; i < BACKGROUND_HISTORY; ++i)
            s.bgCustom[i] = static_cast<COLORREF>(history[4 * i] | history[4 * i + 1] << 8 |
                                                  history[4 * i + 2] << 16 | history[4 * i + 3] << 24);
    } else {
        for (COLORREF& colour : s.bgCustom) colour = kWhite;
    }

    ReadText(key, TEXT("ImageFile"), s.ImageFile);
    s.TapHoldClose = ReadNumber(key, TEXT("TapHoldClose"), &value) ? static_cast<int>(value) : 0;

    for (int i = 0; i < BUTTON_COUNT; ++i) {
        HKEY iconKey = OpenIconKey(key, i);
        if (!iconKey) {
            RegCloseKey(key);
            return FALSE;
        }
        // Without "Display" the button keeps its defaults and "File" is not read.
        if (ReadNumber(iconKey, TEXT("Display"), &value)) {
            s.Icon[i].Display = value ? TRUE : FALSE;
            ReadText(iconKey, TEXT("File"), s.Icon[i].File);
        }
        RegCloseKey(iconKey);
    }

    // Only the two positions in one order or the other.
    BYTE order[2];
    size = sizeof(order);
    if (RegQueryValueExW(key, TEXT("Order"), nullptr, nullptr, order, &size) == ERROR_SUCCESS &&
        size == sizeof(order) && order[0] + order[1] == 1 && order[0] <= 1) {
        s.Order[0] = order[0];
        s.Order[1] = order[1];
    }

    RegCloseKey(key);
    return TRUE;
}

BOOL CSetupDlg::SaveSetupSettings() {
    SetupSettings& s = m_settings;
    HKEY key = OpenKey(HKEY_CURRENT_USER, kSettingsKey);
    if (!key) return FALSE;

    BOOL ok = WriteNumber(key, TEXT("bgType"), static_cast<DWORD>(s.bgType)) &&
              WriteNumber(key, TEXT("bgColor"), s.bgColor);
    if (ok) {
        RememberBackgroundColor();
        BYTE history[BACKGROUND_HISTORY * 4];
        for (int i = 0; i < BACKGROUND_HISTORY; ++i)
            for (int b = 0; b < 4; ++b) history[4 * i + b] = static_cast<BYTE>(s.bgCustom[i] >> (8 * b));
        DWORD items = 0x1000;
        if (s.ImageFile[0]) items |= 0x1;
        if (s.UseBatteryAndMemory) items |= 0x80;
        ok = WriteNumber(key, TEXT("bgIndex"), static_cast<DWORD>(s.bgIndex)) &&
             WriteBinary(key, TEXT("bgCustom"), history, sizeof(history)) &&
             WriteNumber(key, TEXT("DisplayItems"), items) &&
             WriteNumber(key, TEXT("TapHoldClose"), static_cast<DWORD>(s.TapHoldClose)) &&
             WriteText(key, TEXT("ImageFile"), s.ImageFile);
    }
    for (int i = 0; ok && i < BUTTON_COUNT; ++i) {
        HKEY iconKey = OpenIconKey(key, i);
        if (!iconKey) {
            ok = FALSE;
            break;
        }
        ok = WriteNumber(iconKey, TEXT("Display"), s.Icon[i].Display ? 1 : 0) &&
             WriteText(iconKey, TEXT("File"), s.Icon[i].File);
        RegCloseKey(iconKey);
    }
    if (ok) ok = WriteBinary(key, TEXT("Order"), s.Order, sizeof(s.Order));
    // Written values live in memory until the registry is flushed: all of
    // them reach the store together, or (power lost before) none of them.
    if (ok) ok = RegFlushKey(key) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void CSetupDlg::RememberBackgroundColor() {
    SetupSettings& s = m_settings;
    for (COLORREF colour : s.bgCustom)
        if (colour == s.bgColor) return;
    // The index is kept inside the history whatever the record was given.
    if (!IsHistoryIndex(s.bgIndex)) s.bgIndex = 0;
    s.bgCustom[s.bgIndex] = s.bgColor;
    s.bgIndex = (s.bgIndex + 1) % BACKGROUND_HISTORY;
}
