// The settings tool's classes as the framework knows them: the sheet with
// its pages in their order, each page from its template, and the pages made
// by their class names.
#include <gtest/gtest.h>

#include "SetupDlg.h"

namespace {

TEST(SetupClasses, TheSheetHoldsItsPagesInTheirOrderAndGivesThemItsRecord) {
    CSetupDlg sheet;
    ASSERT_EQ(sheet.GetPageCount(), 4);
    EXPECT_EQ(sheet.GetPage(0), &sheet.m_propImages);
    EXPECT_EQ(sheet.GetPage(1), &sheet.m_propIcons);
    EXPECT_EQ(sheet.GetPage(2), &sheet.m_propOrder);
    EXPECT_EQ(sheet.GetPage(3), &sheet.m_propAbout);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.m_propImages.m_pSettings, &sheet.m_settings);
    EXPECT_EQ(sheet.m_propIcons.m_pSettings, &sheet.m_settings);
    EXPECT_EQ(sheet.m_propOrder.m_pSettings, &sheet.m_settings);
    // Each tab shows its template's caption: no caption of the page's own.
    struct Expect {
        CPropertyPage* page;
        UINT templateId;
    };
    for (Expect e : {Expect{&sheet.m_propImages, IDD_IMAGES}, Expect{&sheet.m_propIcons, IDD_BUTTONS},
                     Expect{&sheet.m_propOrder, IDD_ORDER}, Expect{&sheet.m_propAbout, IDD_ABOUT}}) {
        EXPECT_EQ(e.page->m_psp.pszTemplate, MAKEINTRESOURCE(e.templateId));
        EXPECT_EQ(e.page->m_psp.dwFlags & PSP_USETITLE, 0u);
    }
    EXPECT_TRUE(sheet.IsKindOf(RUNTIME_CLASS(CPropertySheet)));
    EXPECT_STREQ(sheet.GetRuntimeClass()->m_lpszClassName, "CSetupDlg");
}

TEST(SetupClasses, ThePagesAreMadeByTheirClassNames) {
    for (const char* name : {"CPropImages", "CPropIcons", "CPropOrder", "CPropAbout"}) {
        CObject* page = CRuntimeClass::CreateObject(name);
        ASSERT_NE(page, nullptr) << name;
        EXPECT_TRUE(page->IsKindOf(RUNTIME_CLASS(CPropertyPage))) << name;
        EXPECT_STREQ(page->GetRuntimeClass()->m_lpszClassName, name);
        delete page;
    }
    // The sheet is known by name but made only as the application makes it.
    EXPECT_NE(CRuntimeClass::FromName("CSetupDlg"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CSetupDlg"), nullptr);
}

}  // namespace
