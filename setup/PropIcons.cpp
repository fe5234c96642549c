#include "PropIcons.h"

#include "SetupDlg.h"

IMPLEMENT_DYNCREATE(CPropIcons, CPropertyPage)

CPropIcons::CPropIcons() : CPropertyPage(CPropIcons::IDD) {}

BEGIN_MESSAGE_MAP(CPropIcons, CPropertyPage)
END_MESSAGE_MAP()
