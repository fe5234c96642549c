// Graphics objects of the device: device contexts, brushes, system colours.
#pragma once

#include <unordered_map>

#include "ppc/gdi.h"

namespace sim {

struct DeviceContext {
    HWND window = nullptr;  // null for the screen
    bool paint = false;     // made by BeginPaint
};

class Gdi {
public:
    HDC NewDC(HWND window, bool paint);
    DeviceContext* DC(HDC hdc);
    bool DeleteDC(HDC hdc);
    COLORREF SysColor(int index) const;
    void SetSysColor(int index, COLORREF colour);
    size_t LiveDCs() const { return dcs_.size(); }

private:
    std::unordered_map<uintptr_t, DeviceContext> dcs_;
    uintptr_t next_ = 0x200000;
    COLORREF sysColors_[C_SYS_COLOR_TYPES]{};
    bool sysColorsSet_ = false;
};

}  // namespace sim
