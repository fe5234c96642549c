// The Images page: the bar's background (the taskbar's colour, a colour of the user's own or a
// bitmap file) and the bar's start-up shortcut.
#pragma once

#include <afxext.h>

#include "SetupSettings.h"
#include "resource.h"

class CPropImages : public CPropertyPage {
    DECLARE_DYNCREATE(CPropImages)
public:
    enum { IDD = IDD_IMAGES };
    CPropImages();

    SetupSettings* m_pSettings = nullptr;  // the sheet's record, set by the sheet; not owned

protected:
    DECLARE_MESSAGE_MAP()
};
