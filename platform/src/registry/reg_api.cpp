// The Win32 registry functions of the device, on the registry it has bound.
#include <ppc/registry.h>

#include <cstdio>
#include <cstdlib>

#include "registry/registry.h"
#include "kernel/faults.h"

namespace {

sim::reg::Registry& Device() {
    sim::reg::Registry* registry = sim::reg::Bound();
    if (!registry) {
        std::fprintf(stderr, "registry: a Reg* function was called but the device has no registry bound\n");
        std::abort();
    }
    return *registry;
}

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

constexpr size_t kMaxPathChars = sim::reg::kMaxDepth * (sim::reg::kMaxNameChars + 1);

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    if (sim::TakeFault(sim::Fault::RegistryOpen)) return ERROR_ACCESS_DENIED;
    (void)samDesired;  // no access control on this device
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::u16string_view subkey;
    if (ulOptions != 0 || !ReadName(lpSubKey, kMaxPathChars, &subkey)) return ERROR_INVALID_PARAMETER;
    return Device().OpenKey(hKey, subkey, phkResult);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (sim::TakeFault(sim::Fault::RegistryOpen) || sim::TakeFault(sim::Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    // Classes, options, access rights and security do not exist here.
    (void)Reserved, (void)lpClass, (void)dwOptions, (void)samDesired, (void)lpSecurityAttributes;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::u16string_view subkey;
    if (!ReadName(lpSubKey, kMaxPathChars, &subkey)) return ERROR_INVALID_PARAMETER;
    return Device().CreateKey(hKey, subkey, phkResult, lpdwDisposition);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    std::u16string_view name;
    if (lpReserved || !ReadName(lpValueName, sim::reg::kMaxNameChars, &name)) return ERROR_INVALID_PARAMETER;
    return Device().QueryValue(hKey, name, lpType, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (sim::TakeFault(sim::Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    (void)Reserved;
    std::u16string_view name;
    if (!ReadName(lpValueName, sim::reg::kMaxNameChars, &name)) return ERROR_INVALID_PARAMETER;
    return Device().SetValue(hKey, name, dwType, lpData, cbData);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    if (sim::TakeFault(sim::Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    std::u16string_view name;
    if (!ReadName(lpValueName, sim::reg::kMaxNameChars, &name)) return ERROR_INVALID_PARAMETER;
    return Device().DeleteValue(hKey, name);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (sim::TakeFault(sim::Fault::RegistryWrite)) return ERROR_ACCESS_DENIED;
    std::u16string_view subkey;
    if (!lpSubKey || !ReadName(lpSubKey, kMaxPathChars, &subkey)) return ERROR_INVALID_PARAMETER;
    return Device().DeleteSubKey(hKey, subkey);
}

LONG RegCloseKey(HKEY hKey) { return Device().CloseKey(hKey); }

// Windows CE: "When RegFlushKey is called, all previous changes to the
// registry are committed by flushing data to persistent storage"; it
// returns only once the data is written (RegFlushKey, Windows CE 5.0).
LONG RegFlushKey(HKEY hKey) { return Device().FlushKey(hKey); }
