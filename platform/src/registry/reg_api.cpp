// The registry's functions as programs call them, on the device's registry.
#include <ppc/registry.h>

#include "kernel/device_state.h"
#include "kernel/faults.h"
#include "registry/registry.h"

using namespace sim;

namespace {

// Reads a caller's string (null is ""), looking at no more than max + 1
// characters so that an unterminated buffer is not scanned without end.
bool ReadName(LPCWSTR s, size_t max, std::u16string_view* out) {
    size_t n = 0;
    if (s)
        while (n <= max && s[n]) ++n;
    if (n > max) return false;
    *out = std::u16string_view(s ? s : u"", n);
    return true;
}

constexpr size_t kMaxPathChars = reg::kMaxDepth * (reg::kMaxNameChars + 1);

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    if (TakeFault(Fault::RegistryOpen)) return ERROR_ACCESS_DENIED;
    (void)samDesired;  // no access control on this device
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::u16string_view subkey;
    if (ulOptions != 0 || !ReadName(lpSubKey, kMaxPathChars, &subkey)) return ERROR_INVALID_PARAMETER;
    return Reg().OpenKey(hKey, subkey, phkResult);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (TakeFault(Fault::RegistryOpen) || TakeFault(Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    // Classes, options, access rights and security do not exist here.
    (void)Reserved, (void)lpClass, (void)dwOptions, (void)samDesired, (void)lpSecurityAttributes;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::u16string_view subkey;
    if (!ReadName(lpSubKey, kMaxPathChars, &subkey)) return ERROR_INVALID_PARAMETER;
    return Reg().CreateKey(hKey, subkey, phkResult, lpdwDisposition);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    std::u16string_view name;
    if (lpReserved || !ReadName(lpValueName, reg::kMaxNameChars, &name)) return ERROR_INVALID_PARAMETER;
    return Reg().QueryValue(hKey, name, lpType, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (TakeFault(Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    (void)Reserved;
    std::u16string_view name;
    if (!ReadName(lpValueName, reg::kMaxNameChars, &name)) return ERROR_INVALID_PARAMETER;
    return Reg().SetValue(hKey, name, dwType, lpData, cbData);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    if (TakeFault(Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    std::u16string_view name;
    if (!ReadName(lpValueName, reg::kMaxNameChars, &name)) return ERROR_INVALID_PARAMETER;
    return Reg().DeleteValue(hKey, name);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (TakeFault(Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    std::u16string_view subkey;
    if (!lpSubKey || !ReadName(lpSubKey, kMaxPathChars, &subkey)) return ERROR_INVALID_PARAMETER;
    return Reg().DeleteSubKey(hKey, subkey);
}

LONG RegCloseKey(HKEY hKey) { return Reg().CloseKey(hKey); }

// Windows CE: "When RegFlushKey is called, all previous changes to the
// registry are committed by flushing data to persistent storage"; it
// returns only once the data is written (RegFlushKey, Windows CE 5.0).
LONG RegFlushKey(HKEY hKey) { return Reg().FlushKey(hKey); }
