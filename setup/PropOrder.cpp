#include "PropOrder.h"

#include "SetupDlg.h"

IMPLEMENT_DYNCREATE(CPropOrder, CPropertyPage)

CPropOrder::CPropOrder() : CPropertyPage(CPropOrder::IDD) {}

BEGIN_MESSAGE_MAP(CPropOrder, CPropertyPage)
END_MESSAGE_MAP()
