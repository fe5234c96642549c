// The Order page: which of the bar's two button positions is left and which right.
#pragma once

#include <afxext.h>

#include "SetupSettings.h"
#include "resource.h"

class CPropOrder : public CPropertyPage {
    DECLARE_DYNCREATE(CPropOrder)
public:
    enum { IDD = IDD_ORDER };
    CPropOrder();

    SetupSettings* m_pSettings = nullptr;  // the sheet's record, set by the sheet; not owned

protected:
    DECLARE_MESSAGE_MAP()
};
