#include "PropAbout.h"

IMPLEMENT_DYNCREATE(CPropAbout, CPropertyPage)

// Every step of the page is the framework's own: nothing to exchange or apply.
CPropAbout::CPropAbout() : CPropertyPage(CPropAbout::IDD) {}
