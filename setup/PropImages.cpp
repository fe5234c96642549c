#include "PropImages.h"

#include "SetupDlg.h"

IMPLEMENT_DYNCREATE(CPropImages, CPropertyPage)

CPropImages::CPropImages() : CPropertyPage(CPropImages::IDD) {}

BEGIN_MESSAGE_MAP(CPropImages, CPropertyPage)
END_MESSAGE_MAP()
