// The Buttons page: the bar's three button images (built in or from a file, with a preview), the
// battery and memory meter and tap-and-hold closing.
#pragma once

#include <afxext.h>

#include "SetupSettings.h"
#include "resource.h"

class CPropIcons : public CPropertyPage {
    DECLARE_DYNCREATE(CPropIcons)
public:
    enum { IDD = IDD_BUTTONS };
    CPropIcons();

    SetupSettings* m_pSettings = nullptr;  // the sheet's record, set by the sheet; not owned

protected:
    DECLARE_MESSAGE_MAP()
};
