// Contacts and Calendar, the organiser's two tasks: lists the user adds to
// and changes, kept between runs, each started from its own shortcut.
#include <gmock/gmock.h>

#include "apps_fixture.h"

namespace sim::testing {
namespace {

class OrganiserTest : public AppsTest {
protected:
    void StartTask(const char16_t* shortcutArgs) {
        device().Start(u"\\Windows\\poutlook.exe", shortcutArgs);
        device().RunUntilIdle();
    }
    HWND List(HWND task) { return Child(task, u"ListBox"); }
    std::vector<std::string> Rows(HWND task) {
        std::vector<std::string> rows;
        HWND list = List(task);
        int n = static_cast<int>(Send(list, LB_GETCOUNT));
        for (int i = 0; i < n; ++i) {
            WCHAR row[256] = {0};
            Send(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row));
            rows.push_back(Text(row));
        }
        return rows;
    }
    void Press(HWND task, const char16_t* label) {
        std::u16string name = label;
        HWND button = Child(task, u"Button", &name);
        ASSERT_NE(button, nullptr) << Text(name);
        TapWindow(button);
    }
    // Taps a row of the list (rows of equal height from its top).
    void TapRow(HWND task, int row) {
        HWND list = List(task);
        RECT r = ScreenRect(list);
        int height = static_cast<int>(Send(list, LB_GETITEMHEIGHT, 0));
        device().Tap((r.left + r.right) / 2, r.top + 2 + row * height + height / 2);
        device().RunUntilIdle();
    }
    void TypeInField(HWND task, const char16_t* text) {
        TapWindow(Child(task, u"Edit"));
        device().Call([&] { SetWindowTextW(Child(task, u"Edit"), u""); });
        device().Type(text);
        device().RunUntilIdle();
    }
};

TEST_F(OrganiserTest, AContactAddedAndOneChangedAreThereOnTheNextRun) {
    StartTask(u"-c");
    HWND contacts = device().FindWindow(u"Contacts");
    ASSERT_EQ(device().Foreground(), contacts);
    EXPECT_THAT(Rows(contacts), ::testing::ElementsAre("Alice Baker", "Bob Carter", "Carol Dunn"));

    TypeInField(contacts, u"Dora Evans");
    Press(contacts, u"Add");
    TapRow(contacts, 1);  // Bob: the field shows the row
    EXPECT_EQ(Text(WindowText(Child(contacts, u"Edit"))), "Bob Carter");
    TypeInField(contacts, u"Bob Cartwright");
    Press(contacts, u"Change");
    TapRow(contacts, 0);
    Press(contacts, u"Delete");
    EXPECT_THAT(Rows(contacts), ::testing::ElementsAre("Bob Cartwright", "Carol Dunn", "Dora Evans"));
    Look("contacts");

    // Both tasks closed: the program ends; started again, the list is as left.
    Post(device().FindWindow(u"Calendar"), WM_CLOSE);
    Post(contacts, WM_CLOSE);
    device().RunUntilIdle();
    ASSERT_TRUE(device().Processes(u"poutlook.exe").empty());
    StartTask(u"-c");
    EXPECT_THAT(Rows(device().FindWindow(u"Contacts")),
                ::testing::ElementsAre("Bob Cartwright", "Carol Dunn", "Dora Evans"));
    // The calendar kept its own list, untouched.
    EXPECT_THAT(Rows(device().FindWindow(u"Calendar")),
                ::testing::ElementsAre("9:00 Meeting", "12:30 Lunch", "17:00 Train"));
}

TEST_F(OrganiserTest, EachShortcutBringsItsTaskForwardInTheOneRunningProgram) {
    StartTask(u"-d");
    HWND calendar = device().FindWindow(u"Calendar"), contacts = device().FindWindow(u"Contacts");
    EXPECT_EQ(device().Foreground(), calendar);
    StartTask(u"-c");
    EXPECT_EQ(device().Foreground(), contacts);
    EXPECT_EQ(device().Processes(u"poutlook.exe").size(), 1u);

    // With the calendar closed, its shortcut opens it again in the same program.
    Post(calendar, WM_CLOSE);
    device().RunUntilIdle();
    StartTask(u"-d");
    EXPECT_EQ(device().Processes(u"poutlook.exe").size(), 1u);
    HWND reopened = device().FindWindow(u"Calendar");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(device().Foreground(), reopened);
    EXPECT_EQ(device().Describe(reopened)->pid, device().Describe(contacts)->pid);
}

TEST_F(OrganiserTest, ButtonsWithNothingToDoChangeNothing) {
    StartTask(u"-d");
    HWND calendar = device().FindWindow(u"Calendar");
    Press(calendar, u"Add");     // an empty field adds nothing
    Press(calendar, u"Delete");  // no row chosen
    EXPECT_EQ(Rows(calendar).size(), 3u);
    EXPECT_EQ(RegistryText("HKEY_CURRENT_USER\\Software\\Samples\\Calendar", "0"), "(none)");  // nothing saved
}

}  // namespace
}  // namespace sim::testing
