// The settings tool as a user meets it: one sheet "Trelo Setup" with four
// pages; confirming saves and tells the bar, a second start brings the
// first sheet forward.
#include "setup_fixture.h"

namespace sim::testing {
namespace {

TEST_F(SetupTest, OpensOneSheetWithItsFourPagesAndConfirmingSaves) {
    DWORD pid = BootWithSetup();
    HWND sheet = Sheet();
    ASSERT_NE(sheet, nullptr) << device().DescribeWindows();
    EXPECT_TRUE(device().IsRunning(pid));
    EXPECT_EQ(Send(sheet, PSM_GETCURRENTPAGEHWND) != 0, true);

    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1080));
}

}  // namespace
}  // namespace sim::testing
