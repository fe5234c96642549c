// Pictures of the settings tool's four pages at 96 and 192 dpi, taken from
// the device (make screenshots-setup). TRELO_SCREENSHOTS names the folder;
// without it these tests do nothing.
#include <cstdlib>
#include <filesystem>

#include "setup_fixture.h"

namespace sim::testing {
namespace {

class SetupScreenshots : public SetupTest, public ::testing::WithParamInterface<int> {};

TEST_P(SetupScreenshots, EveryPage) {
    const char* folder = std::getenv("TRELO_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "TRELO_SCREENSHOTS is not set";
    std::filesystem::create_directories(folder);
    BootWithSetup("", GetParam());
    ASSERT_TRUE(SheetOpen()) << device().DescribeWindows();
    const char* pages[] = {"images", "buttons", "order", "about"};
    for (int page = 0; page < 4; ++page) {
        ShowPage(page);
        std::string path = std::string(folder) + "/setup-" + pages[page] + "-" + std::to_string(GetParam()) + ".png";
        EXPECT_TRUE(device().Screenshot(path)) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Densities, SetupScreenshots, ::testing::Values(96, 192));

}  // namespace
}  // namespace sim::testing
