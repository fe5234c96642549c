// The media player: a playlist, play and pause with the running time, and
// a close that only sends it to the back.
#include "apps_fixture.h"

namespace sim::testing {
namespace {

// Starts the player on a simulated device and checks its status text, which holds the state, the
// track and the running time, as buttons are pressed. Device time passes in RunFor by the
// milliseconds given, which is why the shown seconds can be compared exactly. Buttons are found by
// their label, and a missing label fails the test.
class PlayerTest : public AppsTest {
protected:
    HWND StartPlayer() {
        device().Start(u"\\Windows\\wmplayer.exe");
        device().RunUntilIdle();
        return device().FindWindow(u"WMP Player");
    }
    std::string Now(HWND player) { return Text(WindowText(Child(player, u"Static"))); }
    void Press(HWND player, const char16_t* label) {
        std::u16string name = label;
        HWND button = Child(player, u"Button", &name);
        ASSERT_NE(button, nullptr) << Text(name);
        TapWindow(button);
    }
};

TEST_F(PlayerTest, PlayRunsTheClockPauseStopsItAndTheNextTrackFollowsAtTheEnd) {
    HWND player = StartPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Now(player), "Paused: Morning Walk\n0:00 / 3:05");
    device().RunFor(5000);
    EXPECT_EQ(Now(player), "Paused: Morning Walk\n0:00 / 3:05");  // paused, the clock stands
    Press(player, u"Play");
    device().RunFor(65000);
    EXPECT_EQ(Now(player), "Playing Morning Walk\n1:05 / 3:05");
    Look("player");
    Press(player, u"Pause");
    device().RunFor(10000);
    EXPECT_EQ(Now(player), "Paused: Morning Walk\n1:05 / 3:05");
    Press(player, u"Play");
    // 65 of the track's 185 seconds were played and the pause added none, so 120 are left: after
    // 121 the second track is one second in.
    device().RunFor(121000);
    EXPECT_EQ(Now(player), "Playing Harbour Lights\n0:01 / 4:02");
    Press(player, u"Next");
    EXPECT_EQ(Now(player), "Playing Paper Boats\n0:00 / 2:38");
    // Rows count from 0, so the third track is row 2.
    EXPECT_EQ(Send(Child(player, u"ListBox"), LB_GETCURSEL), 2);
}

TEST_F(PlayerTest, ClosedItPlaysOnInTheBackAndASecondStartShowsItAgain) {
    HWND player = StartPlayer();
    Press(player, u"Play");
    Post(player, WM_CLOSE);
    // This one run both handles the posted close and plays the 3 seconds.
    device().RunFor(3000);
    EXPECT_TRUE(Minimised(player));
    EXPECT_EQ(Now(player), "Playing Morning Walk\n0:03 / 3:05");
    EXPECT_EQ(StartPlayer(), player);
    EXPECT_EQ(device().Processes(u"wmplayer.exe").size(), 1u);
    EXPECT_FALSE(Minimised(player));
    EXPECT_EQ(device().Foreground(), player);
    // Ctrl+Q ends it, wherever the focus is.
    Press(player, u"Next");
    device().KeyDown(VK_CONTROL);
    device().Type(u"q");
    device().KeyUp(VK_CONTROL);
    device().RunUntilIdle();
    EXPECT_TRUE(device().Processes(u"wmplayer.exe").empty());
}

}  // namespace
}  // namespace sim::testing
