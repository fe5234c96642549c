// Tasks: which windows are tasks, the task menu the bar shows, and closing
// and confirming tasks, against the device's sample programs and small
// stand-ins.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "message_sequence.h"
#include "test_programs.h"
#include "core/bar.h"
#include "registry/registry.h"
#include "harness/sample_apps.h"
#include "harness/trelo.h"
#include "tasks/tasks.h"

using namespace sim;
using namespace sim::testing;

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

const MessageRecord kOk{WM_COMMAND, IDOK, 0};
const MessageRecord kClose{WM_CLOSE, 0, 0};

class TasksTest : public PlatformTest {
protected:
    DWORD StartWithApps(int dpi = 96, int screenHeight = 0) {
        DeviceConfig config;
        config.dpi = dpi;
        if (screenHeight) {
            config.width = 240;
            config.height = screenHeight;
        }
        bar = BootWithBar(config);
        InstallSampleApps(device(), TRELO_APPS_DIR);
        return bar;
    }

    // Starts sample programs in this order (the last comes up in front).
    void StartApps(std::initializer_list<const char16_t*> paths) {
        for (const char16_t* path : paths) ASSERT_NE(device().Start(path), 0u) << Text(path);
        device().RunUntilIdle();
    }

    // The bar's own functions, called on a helper thread of the device.
    template <class F>
    F* BarFunction(const char* symbol) {
        return reinterpret_cast<F*>(ProgramSymbol(bar, symbol));
    }

    struct Classified {
        BOOL task = FALSE;
        std::string title, className;
        DWORD pid = 0;
        int hidden = -1;  // -1: not asked for
    };

    Classified Classify(HWND w, bool askHidden = true) {
        auto* classify = BarFunction<decltype(ClassifyWindow)>("_Z14ClassifyWindowP6HWND__PDsS1_PjPi");
        Classified c;
        device().Call([&] {
            WCHAR title[TASK_TEXT_CHARS] = u"x", className[TASK_TEXT_CHARS] = u"x";
            int hidden = 7;
            c.task = classify(w, title, className, &c.pid, askHidden ? &hidden : nullptr);
            c.title = Text(title);
            c.className = Text(className);
            if (askHidden) c.hidden = hidden;
        });
        return c;
    }

    TaskEntry* Rows() { return &ProgramGlobal<TaskEntry>(bar, "taskEntries"); }
    int TaskCount() { return ProgramGlobal<int>(bar, "taskCount"); }
    std::vector<std::string> RowTitles() {
        std::vector<std::string> titles;
        for (int i = 0; i < TaskCount(); i++) titles.push_back(Text(Rows()[i].title));
        return titles;
    }

    // Opens the task menu as a second start of the bar would, and closes it again.
    void OpenMenu() {
        Post(BarWindow(), ToggleMenuMessage);
        device().RunUntilIdle();
        ASSERT_NE(device().FindWindow(u"MNU"), nullptr);
    }
    void CloseMenu() {
        Post(BarWindow(), ToggleMenuMessage);
        device().RunUntilIdle();
        ASSERT_EQ(device().FindWindow(u"MNU"), nullptr);
    }
    void BuildMenu() {
        OpenMenu();
        CloseMenu();
    }
    std::vector<UINT> MenuIds() {
        HMENU menu = ProgramGlobal<HMENU>(bar, "taskMenu");
        return device().Eval([menu] {
            std::vector<UINT> ids;
            for (int i = 0; i < GetMenuItemCount(menu); i++) ids.push_back(GetMenuItemID(menu, i));
            return ids;
        });
    }

    // A stand-in with more windows: each extra one is made once the first exists.
    void AddWindows(TestProgram& p, std::vector<std::pair<std::u16string, std::u16string>> classAndTitle) {
        p.started = [this, &p, classAndTitle](HWND) {
            for (const auto& [cls, title] : classAndTitle) {
                HWND w = MakeWindow(&p.main, cls.c_str(), title.c_str(), WS_VISIBLE, p.rect);
                extra[Text(title) + "/" + Text(cls)] = w;
            }
        };
    }

    // The messages a window got that are among these.
    std::vector<MessageRecord> Only(HWND w, std::vector<MessageRecord> kinds) {
        std::vector<MessageRecord> out;
        for (const MessageRecord& r : device().Messages(w))
            if (std::find(kinds.begin(), kinds.end(), r) != kinds.end()) out.push_back(r);
        return out;
    }

    int CountOf(HWND w, const MessageRecord& m) {
        int n = 0;
        for (const MessageRecord& r : device().Messages(w)) n += r == m;
        return n;
    }

    UINT UpdateMessage() { return device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); }); }

    void Command(WPARAM id) {
        Send(BarWindow(), WM_COMMAND, id);
        device().RunUntilIdle();
    }

    DWORD bar = 0;
    std::map<std::string, HWND> extra;
};

// --- which windows are tasks -----------------------------------------------------

TEST_F(TasksTest, EveryOutcomeOfTheClassificationFillsItsOutputs) {
    StartWithApps();
    StartApps({u"\\Windows\\notes.exe"});
    TestProgram& hidden = Program(u"hidden");
    hidden.style = 0;
    TestProgram& untitled = Program(u"untitled");
    untitled.title = u"";
    TestProgram& calc = Program(u"calc2");
    calc.title = u"";
    calc.className = u"AdvCalc";
    TestProgram& cursor = Program(u"cursor");
    cursor.title = u"CursorWindow";
    TestProgram& sip = Program(u"sip");
    sip.title = u"Input";
    sip.className = u"MS_SIPBUTTON";
    TestProgram& longTitle = Program(u"longtitle");
    longTitle.title = u"A title of more than forty-seven characters, cut where it must be";
    for (TestProgram* p : {&hidden, &untitled, &calc, &cursor, &sip, &longTitle}) Launch(*p);
    HWND settings = device().ShowShellScreen(ShellScreen::Settings);
    HWND desktop = device().FindWindow(u"DesktopExplorerWindow");
    HWND notes = device().FindWindow(u"Notes");
    HWND gone = hidden.hwnd;
    DWORD shell = device().Describe(desktop)->pid;

    struct Case {
        const char* what;
        HWND window;
        bool askHidden;
        BOOL task;
        const char* title;
        const char* className;
        int hidden;
    } cases[] = {
        {"not visible", hidden.hwnd, true, FALSE, "", "", 0},
        {"untitled, other process", untitled.hwnd, true, FALSE, "", "", 0},
        {"excluded title", cursor.hwnd, true, FALSE, "CursorWindow", "", 0},
        {"excluded class", sip.hwnd, true, FALSE, "Input", "", 0},
        {"excluded class of the shell", Taskbar(), true, FALSE, "Settings", "", 0},
        {"shell desktop, flag not asked", desktop, false, FALSE, "Start", "DesktopExplorerWindow", -1},
        {"shell desktop, no ok button", desktop, true, FALSE, "Start", "DesktopExplorerWindow", 1},
        {"shell screen with ok button", settings, true, TRUE, "Settings", "Dialog", 1},
        {"shell screen, flag not asked", settings, false, FALSE, "Settings", "Dialog", -1},
        {"calculator in any letter case", calc.hwnd, true, TRUE, "Calculator", "AdvCalc", 0},
        {"title cut to 47", longTitle.hwnd, true, TRUE, "A title of more than forty-seven characters, cu", "TestWindow",
         0},
        {"any other window", notes, true, TRUE, "Notes", "Notes", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Classified got = Classify(c.window, c.askHidden);
        EXPECT_EQ(got.task, c.task);
        EXPECT_EQ(got.title, c.title);
        EXPECT_EQ(got.className, c.className);
        EXPECT_EQ(got.hidden, c.hidden);
        EXPECT_EQ(got.pid, device().Describe(c.window)->pid);  // reported on every path
    }

    // An untitled shell window is a settings screen, never a task.
    device().Call([desktop] { SetWindowTextW(desktop, u""); });
    Classified untitledShell = Classify(desktop);
    EXPECT_FALSE(untitledShell.task);
    EXPECT_EQ(untitledShell.title, "Settings");
    EXPECT_EQ(untitledShell.className, "DesktopExplorerWindow");
    EXPECT_EQ(untitledShell.pid, shell);

    // A window that has gone has no class to read.
    Post(gone, WM_CLOSE);
    device().RunUntilIdle();
    Classified vanished = Classify(gone);
    EXPECT_FALSE(vanished.task);
    EXPECT_EQ(vanished.title, "");
    EXPECT_EQ(vanished.className, "");
}

TEST_F(TasksTest, WithoutTheShellsProcessesShellWindowsAreJudgedLikeAnyOther) {
    // The bar starts while the process snapshot cannot be taken.
    Boot({.registryText = kSavedSettings});
    device().FailNext(Fault::ProcessSnapshot);
    InstallBar();
    bar = StartBar();
    device().RunUntilIdle();
    ASSERT_NE(BarWindow(), nullptr);
    EXPECT_EQ(ProgramGlobal<int>(bar, "hiddenProcessCount"), 0);
    DWORD* ids = &ProgramGlobal<DWORD>(bar, "hiddenProcessIds");
    EXPECT_THAT(std::vector<DWORD>(ids, ids + 4), ElementsAre(0u, 0u, 0u, 0u));
    auto* scan = BarFunction<decltype(ScanHiddenProcesses)>("_Z19ScanHiddenProcessesv");
    device().FailNext(Fault::ProcessSnapshot);
    EXPECT_FALSE(device().Eval([scan] { return scan(); }));
    Classified desktop = Classify(device().FindWindow(u"DesktopExplorerWindow"));
    EXPECT_TRUE(desktop.task);
    EXPECT_EQ(desktop.title, "Desktop");
    EXPECT_EQ(desktop.hidden, 0);
}

TEST_F(TasksTest, HiddenProcessesFillFourEntriesAndNeverMore) {
    StartWithApps();
    std::vector<DWORD> started;
    for (int i = 0; i < 5; i++) {
        TestProgram& p = Program(u"shell" + Widen(std::to_string(i)));
        p.path = u"\\Windows\\Shell" + Widen(std::to_string(i)) + u"\\shell32.exe";
        started.push_back(Launch(p));
    }
    DWORD shell = device().Describe(device().FindWindow(u"DesktopExplorerWindow"))->pid;
    auto* scan = BarFunction<decltype(ScanHiddenProcesses)>("_Z19ScanHiddenProcessesv");
    EXPECT_TRUE(device().Eval([scan] { return scan(); }));
    EXPECT_EQ(ProgramGlobal<int>(bar, "hiddenProcessCount"), 4);
    DWORD* ids = &ProgramGlobal<DWORD>(bar, "hiddenProcessIds");
    EXPECT_THAT(std::vector<DWORD>(ids, ids + 4), ElementsAre(shell, started[0], started[1], started[2]));
}

// --- the task menu ----------------------------------------------------------------

TEST_F(TasksTest, WithNoTasksTheMenuHoldsOnlySettingsAndExit) {
    StartWithApps();
    BuildMenu();
    EXPECT_EQ(TaskCount(), 0);
    EXPECT_THAT(MenuIds(), ElementsAre(IDM_SETTINGS, IDM_EXIT));
}

TEST_F(TasksTest, TheMenuListsTheSampleProgramsTopmostFirstWithIconsAndCloseBoxes) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        StartWithApps(dpi);
        StartApps({u"\\Windows\\reader.exe", u"\\Windows\\calc.exe", u"\\Windows\\poutlook.exe",
                   u"\\Windows\\notes.exe"});
        OpenMenu();
        EXPECT_THAT(RowTitles(), ElementsAre("Notes", "Contacts", "Calendar", "Calculator", "Reader"));
        EXPECT_THAT(MenuIds(), ElementsAre(40101, 40102, 40103, 40104, 40105, 0, IDM_CLOSEALL,
                                           IDM_CLOSEALLEXCEPTACTIVE, 0, IDM_SETTINGS, IDM_EXIT));
        for (int i = 0; i < TaskCount(); i++) {
            SCOPED_TRACE(Text(Rows()[i].title));
            EXPECT_NE(Rows()[i].icon, nullptr);
            EXPECT_EQ(Rows()[i].iconOwned, 1);
            EXPECT_EQ(Rows()[i].hiddenProcess, 0);
        }
        EXPECT_EQ(Text(Rows()[3].className), "ADVCALC");
        // The close box's left edge lies 22 pixels (at 96 dpi) before each row's right end.
        RECT menu = ScreenRect(device().FindWindow(u"MNU"));
        int rowRight = menu.right - menu.left - 1;
        EXPECT_EQ(ProgramGlobal<int>(bar, "closeBoxLeft"), rowRight - (dpi * 22 + 48) / 96);
        // The contacts and the calendar show their shortcuts' icons, not the organiser's.
        RECT row0{menu.left + 1, menu.top + 1};
        int rowHeight = (dpi * 22 + 48) / 96;
        auto iconPixel = [&](int row) {
            return device().ScreenPixel(row0.left + (dpi * 6 + 48) / 96 + (dpi * 8 + 48) / 96,
                                        row0.top + row * rowHeight + rowHeight / 2);
        };
        EXPECT_NE(iconPixel(1), iconPixel(2));
        CloseMenu();
    }
}

TEST_F(TasksTest, AProgramsDialogTakesOverItsRowInWhicheverOrderTheyCome) {
    StartWithApps();
    StartApps({u"\\Windows\\notes.exe"});
    HWND notes = device().FindWindow(u"Notes");
    device().Type(u"Milk");
    Post(notes, WM_CLOSE);
    device().RunUntilIdle();
    HWND dialog = device().FindWindow(u"Dialog");
    ASSERT_NE(dialog, nullptr);
    for (bool mainInFront : {false, true}) {
        SCOPED_TRACE(mainInFront);
        if (mainInFront) device().Call([notes] { SetForegroundWindow(notes); });
        BuildMenu();
        ASSERT_EQ(TaskCount(), 1);
        EXPECT_EQ(Rows()[0].window, dialog);
        EXPECT_EQ(Text(Rows()[0].className), "Dialog");
        EXPECT_EQ(Text(Rows()[0].title), "Notes");
    }
    // Without its own dialog, a dialog of that title in another program
    // (lower in the Z-order) takes the program's row over.
    Post(dialog, WM_COMMAND, IDCANCEL);
    TestProgram& other = Program(u"other");
    other.className = u"Dialog";
    other.title = u"Notes";
    Launch(other);
    device().Call([notes] { SetForegroundWindow(notes); });
    BuildMenu();
    ASSERT_EQ(TaskCount(), 1);
    EXPECT_EQ(Rows()[0].window, other.hwnd);
    EXPECT_EQ(Rows()[0].processId, other.pid);
    EXPECT_EQ(Rows()[0].iconOwned, 1);  // the icon stays the notes program's
}

TEST_F(TasksTest, WindowsOfOneProgramMergeByTitleExceptTwinsOfOneClassButTheReadersPages) {
    StartWithApps();
    TestProgram& twins = Program(u"twins");
    twins.className = u"Viewer";
    twins.title = u"Report";
    AddWindows(twins, {{u"Toolbar", u"Report"}, {u"Viewer", u"Report"}});
    Launch(twins);
    StartApps({u"\\Windows\\reader.exe"});
    BuildMenu();
    // The reader's two pages are one row; the viewer's twins two, its toolbar
    // (below the first twin) joins the first.
    EXPECT_THAT(RowTitles(), ElementsAre("Reader", "Report", "Report"));
    EXPECT_EQ(Text(Rows()[0].className), "BOOKWIN");
    EXPECT_EQ(Rows()[1].window, extra["Report/Viewer"]);
    EXPECT_EQ(Rows()[2].window, twins.hwnd);
}

TEST_F(TasksTest, TitlesAreComparedUnitForUnitNotAsWords) {
    StartWithApps();
    TestProgram& shop = Program(u"shop");
    shop.className = u"Shop";
    shop.title = u"Co-op";
    AddWindows(shop, {{u"Till", u"Coop"}});
    Launch(shop);
    BuildMenu();
    EXPECT_THAT(RowTitles(), ElementsAre("Coop", "Co-op"));
}

// On a screen tall enough for them (the menu lists only the rows that fit
// above its fixed commands).
TEST_F(TasksTest, AtMostTwentyFiveRowsTheTopmostOnes) {
    StartWithApps(96, 800);
    TestProgram& many = Program(u"many");
    many.title = u"T00";
    std::vector<std::pair<std::u16string, std::u16string>> windows;
    for (int i = 1; i < 30; i++) windows.push_back({u"TestWindow", Widen((i < 10 ? "T0" : "T") + std::to_string(i))});
    AddWindows(many, windows);
    Launch(many);
    BuildMenu();
    ASSERT_EQ(TaskCount(), 25);
    EXPECT_EQ(RowTitles().front(), "T29");
    EXPECT_EQ(RowTitles().back(), "T05");
    EXPECT_EQ(MenuIds()[24], 40125u);
    EXPECT_EQ(MenuIds()[25], 0u);
}

TEST_F(TasksTest, AShellScreenWithTheOkButtonIsListedWithoutIconAndCloseBox) {
    StartWithApps();
    device().ShowShellScreen(ShellScreen::Settings);
    ProgramGlobal<int>(bar, "closeBoxLeft") = -7;
    OpenMenu();
    ASSERT_EQ(TaskCount(), 1);
    EXPECT_EQ(Text(Rows()[0].title), "Settings");
    EXPECT_EQ(Rows()[0].hiddenProcess, 1);
    EXPECT_EQ(ProgramGlobal<int>(bar, "closeBoxLeft"), -7);  // no close box was drawn
    // Its row is always switched to, wherever the pen left the menu.
    ProgramGlobal<POINT>(bar, "menuPenUp") = {-7, 5};
    CloseMenu();
    Command(IDM_TASKFIRST);
    EXPECT_EQ(device().Foreground(), Rows()[0].window);
}

TEST_F(TasksTest, ARowWhoseProcessCannotBeOpenedHasNoIconButItsCloseBox) {
    StartWithApps();
    StartApps({u"\\Windows\\notes.exe"});
    device().FailNext(Fault::OpenProcess);
    ProgramGlobal<int>(bar, "closeBoxLeft") = -7;
    OpenMenu();
    ASSERT_EQ(TaskCount(), 1);
    EXPECT_EQ(Rows()[0].icon, nullptr);
    EXPECT_EQ(Rows()[0].iconOwned, 0);
    EXPECT_GT(ProgramGlobal<int>(bar, "closeBoxLeft"), 0);
    CloseMenu();
}

TEST_F(TasksTest, AnOrganiserPathWithNoRoomForTheShortcutsNameGivesNoIcon) {
    StartWithApps();
    // "poutlook" in the last 12 units of a 256-unit path: "addrbook.lnk" would not fit.
    TestProgram& deep = Program(u"deep");
    std::u16string folder = u"\\";
    while (folder.size() < 240) folder += u"Folder\\";
    folder += std::u16string(248 - 1 - folder.size(), u'x') + u"\\";
    deep.path = folder + u"poutlook";
    ASSERT_EQ(deep.path.size(), 256u);
    deep.className = u"Contacts";
    deep.title = u"Contacts";
    Launch(deep);
    BuildMenu();
    ASSERT_EQ(TaskCount(), 1);
    EXPECT_EQ(Rows()[0].icon, nullptr);
    EXPECT_EQ(Rows()[0].iconOwned, 0);
    EXPECT_EQ(device().LiveObjects().handles, 1u);  // the bar's mutex; the process handle was closed
}

// --- closing and confirming ---------------------------------------------------------

// A tap on the close face with tap-and-hold closing on minimises the
// program in front: it goes behind the desktop and keeps running. It is
// still a task (a visible top-level window with a title), so the menu lists
// it, and its row brings it back; so does starting it again from the Start
// menu, as the program runs once.
TEST_F(TasksTest, AProgramMinimisedByATapStaysInTheMenuAndComesBackFromItsRowOrTheStartMenu) {
    DeviceConfig config;
    config.registryText = trelo::SettingsText()
                              .Dword("DisplayItems", trelo::kDisplaySaved)
                              .Dword("TapHoldClose", 1)
                              .Buttons()
                              .Text();
    bar = BootWithBar(config);
    InstallSampleApps(device(), TRELO_APPS_DIR);
    StartApps({u"\\Windows\\calc.exe", u"\\Windows\\notes.exe"});
    HWND notes = device().Foreground();
    ASSERT_EQ(Text(device().Describe(notes)->title), "Notes");
    device().Type(u"Milk");
    device().RunFor(500);  // the bar's foreground watch sees Notes in front
    RECT barRect = ScreenRect(BarWindow());
    POINT face = {barRect.left + 21, barRect.top + 13};

    const struct {
        const char* how;
        std::function<void()> bringBack;
    } ways[] = {
        {"its row in the task menu",
         [&] {
             OpenMenu();
             std::vector<std::string> titles = RowTitles();
             auto row = std::find(titles.begin(), titles.end(), "Notes");
             ASSERT_NE(row, titles.end()) << "the minimised note is not listed";
             Command(IDM_TASKFIRST + static_cast<WPARAM>(row - titles.begin()));
         }},
        {"the Start menu", [&] { StartApps({u"\\Windows\\notes.exe"}); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        device().Tap(face.x, face.y);
        device().RunFor(200);
        ASSERT_TRUE(Minimised(notes));
        EXPECT_EQ(device().Processes(u"notes.exe").size(), 1u);
        EXPECT_NE(device().Foreground(), notes);

        way.bringBack();
        device().RunFor(500);
        EXPECT_FALSE(Minimised(notes));
        EXPECT_EQ(device().Foreground(), notes);
        EXPECT_EQ(device().Processes(u"notes.exe").size(), 1u);
    }
    EXPECT_EQ(Text(device().Describe(notes)->title), "Notes");
}

TEST_F(TasksTest, CloseAllEndsTheSampleProgramsLeavesTheShellAndShowsTheDesktop) {
    StartWithApps();
    HWND settings = device().ShowShellScreen(ShellScreen::Settings);
    HWND programs = device().ShowShellScreen(ShellScreen::Programs);
    StartApps({u"\\Windows\\reader.exe", u"\\Windows\\calc.exe", u"\\Windows\\poutlook.exe",
               u"\\Windows\\notes.exe"});
    device().Type(u"Eggs");  // unsaved: the notes program will ask
    // The player in front: its Ctrl+Q goes out before the notes program's
    // question comes up (and would take the keys).
    StartApps({u"\\Windows\\wmplayer.exe"});
    device().RecordMessages(settings);
    device().RecordMessages(programs);
    Command(IDM_CLOSEALL);
    for (const SampleApp& app : kSampleApps) {
        if (app.devicePath == std::u16string(u"\\Windows\\notes.exe")) continue;
        EXPECT_TRUE(device().Processes(std::u16string(app.devicePath).substr(9)).empty()) << Text(app.devicePath);
    }
    // Its "Save changes?" has Yes, No and Cancel: the bar's ok is none of
    // them and the box has no button for it, so the unsaved note stays
    // open, not lost, with its question in front.
    EXPECT_EQ(device().Processes(u"notes.exe").size(), 1u);
    EXPECT_FALSE(device().Registry().Get("HKEY_CURRENT_USER\\Software\\Samples\\Notes", "Text"));
    std::vector<MessageBoxInfo> boxes = device().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes.back().answered);
    EXPECT_TRUE(device().Describe(boxes.back().box).has_value());
    EXPECT_EQ(device().Foreground(), device().FindWindow(u"DesktopExplorerWindow"));
    EXPECT_TRUE(device().Messages(settings).empty());
    EXPECT_TRUE(device().Messages(programs).empty());
    EXPECT_TRUE(device().IsRunning(bar));
}

TEST_F(TasksTest, APlayerGetsCtrlQAHundredMillisecondsAfterComingToTheFrontThenActivateAndClose) {
    StartWithApps();
    TestProgram& player = Program(u"player");
    player.className = u"WMP Test";
    player.title = u"Player";
    std::vector<std::string> seen;
    LONG activated = -1;  // when the system first made it the active window
    player.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE && activated < 0) activated = static_cast<LONG>(GetTickCount());
        // The bar's own WM_ACTIVATE names the window itself; the system's name the other window.
        bool closing = m == WM_ACTIVATE && l == reinterpret_cast<LPARAM>(h);
        if (m == WM_KEYDOWN || m == WM_KEYUP || closing || m == WM_CLOSE)
            seen.push_back(std::to_string(m) + ":" + std::to_string(w) + "@" + std::to_string(GetMessageTime()));
        if (m == WM_CLOSE) return 0;  // stays, as players do
        return DefWindowProcW(h, m, w, l);
    };
    TestProgram& front = Program(u"front");
    Launch(player);
    Launch(front);
    uint64_t t0 = device().Now();
    Command(IDM_CLOSEALLEXCEPTACTIVE);
    EXPECT_EQ(activated, static_cast<LONG>(t0));
    std::string at = "@" + std::to_string(t0 + 100);
    ASSERT_GE(seen.size(), 6u);
    // What the first closing posted and typed, in the order the queue gives it back:
    // posted messages before input.
    EXPECT_THAT(std::vector<std::string>(seen.begin(), seen.begin() + 6),
                ElementsAre("6:0" + at, "16:0" + at, "256:17" + at, "256:81" + at, "257:81" + at, "257:17" + at));
}

TEST_F(TasksTest, TheMediaPlayerEndsOnlyThroughCtrlQ) {
    StartWithApps();
    StartApps({u"\\Windows\\wmplayer.exe"});
    HWND player = device().FindWindow(u"WMP Player");
    Post(player, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_TRUE(Minimised(player));  // only sent to the back
    EXPECT_EQ(device().Processes(u"wmplayer.exe").size(), 1u);
    // Minimised, it is still a task: closing all reaches it.
    Command(IDM_CLOSEALL);
    EXPECT_TRUE(device().Processes(u"wmplayer.exe").empty());
}

TEST_F(TasksTest, ADialogIsConfirmedTwiceInEveryPassWhileItExists) {
    StartWithApps();
    TestProgram& editor = Program(u"editor");
    editor.className = u"EditorMain";
    editor.title = u"Editor";
    editor.handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CLOSE || m == WM_COMMAND) return 0;  // the program and its dialog refuse
        return DefWindowProcW(h, m, w, l);
    };
    AddWindows(editor, {{u"Dialog", u"Editor"}});
    Launch(editor);
    HWND dialog = extra["Editor/Dialog"];
    device().RecordMessages(dialog);
    device().RecordMessages(editor.hwnd);
    Command(IDM_CLOSEALL);
    const MessageRecord activate{WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(editor.hwnd)};
    const MessageRecord dialogActivate{WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(dialog)};
    // The closing passes as the editor's windows see them: every pass
    // confirms the dialog, twice while it exists; passes 1 and 3 give the
    // main window the bar's notice and the close request, once and at once again.
    const MessageEntry confirm{WM_COMMAND, kWParam | kLParam, IDOK, 0};
    const MessageEntry notice{WM_ACTIVATE, kWParam | kLParam, WA_INACTIVE, reinterpret_cast<LPARAM>(editor.hwnd)};
    const MessageEntry close{WM_CLOSE, kWParam | kLParam, 0, 0};
    const std::vector<MessageEntry> dialogInEveryPass(8, confirm);
    const std::vector<MessageEntry> mainWindowInPassesOneAndThree = {notice, close, notice, close,
                                                                     notice, close, notice, close};
    EXPECT_TRUE(MatchesSequence(SeenFrom(Only(dialog, {kOk, kClose, dialogActivate})), dialogInEveryPass));
    EXPECT_TRUE(MatchesSequence(SeenFrom(Only(editor.hwnd, {kOk, kClose, activate})), mainWindowInPassesOneAndThree));
}

TEST_F(TasksTest, CloseAllExceptActiveKeepsTheForegroundWindow) {
    StartWithApps();
    StartApps({u"\\Windows\\reader.exe", u"\\Windows\\calc.exe", u"\\Windows\\notes.exe"});
    HWND notes = device().FindWindow(u"Notes");
    Command(IDM_CLOSEALLEXCEPTACTIVE);
    EXPECT_TRUE(device().Processes(u"reader.exe").empty());
    EXPECT_TRUE(device().Processes(u"calc.exe").empty());
    EXPECT_EQ(device().Processes(u"notes.exe").size(), 1u);
    EXPECT_EQ(device().Foreground(), notes);
}

TEST_F(TasksTest, ARowsCloseBoxClosesItsWindowAndOtherClassesOfItsTitle) {
    StartWithApps();
    TestProgram& viewer = Program(u"viewer");
    viewer.className = u"Viewer";
    viewer.title = u"Report";
    AddWindows(viewer, {{u"Viewer", u"Report"}});
    TestProgram& printer = Program(u"printer");
    printer.className = u"Printer";
    printer.title = u"Report";
    TestProgram& bystander = Program(u"bystander");
    Launch(printer);
    Launch(viewer);
    Launch(bystander);
    HWND twin = extra["Report/Viewer"];
    BuildMenu();
    ASSERT_THAT(RowTitles(), ElementsAre("bystander", "Report", "Report", "Report"));
    ASSERT_EQ(Rows()[1].window, twin);  // it came up above the viewer's first window
    for (HWND w : {viewer.hwnd, twin, printer.hwnd, bystander.hwnd}) device().RecordMessages(w);
    // The pen left the menu on the close box's right edge.
    ProgramGlobal<POINT>(bar, "menuPenUp").x = ProgramGlobal<int>(bar, "closeBoxLeft") + 16;
    Command(IDM_TASKFIRST + 1);
    EXPECT_FALSE(device().Describe(twin));
    EXPECT_FALSE(device().Describe(printer.hwnd));
    EXPECT_TRUE(device().Describe(viewer.hwnd));
    EXPECT_EQ(CountOf(viewer.hwnd, kClose), 0);
    EXPECT_TRUE(Only(bystander.hwnd, {kClose, kOk}).empty());
    EXPECT_EQ(device().Foreground(), bystander.hwnd);

    // One pixel further right the row is switched to instead.
    BuildMenu();
    ASSERT_THAT(RowTitles(), ElementsAre("bystander", "Report"));
    ProgramGlobal<POINT>(bar, "menuPenUp").x = ProgramGlobal<int>(bar, "closeBoxLeft") + 17;
    Command(IDM_TASKFIRST + 1);
    EXPECT_TRUE(device().Describe(viewer.hwnd));
    EXPECT_EQ(device().Foreground(), viewer.hwnd);
}

TEST_F(TasksTest, ConfirmTaskTapsTheShellsOwnButtonAtBothDensities) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        StartWithApps(dpi);
        TestProgram& sheet = Program(u"sheet");
        sheet.className = u"Sheet";
        sheet.exStyle = WS_EX_CAPTIONOKBTN;
        TestProgram& phone = Program(u"phone");
        phone.className = u"Dialog";
        phone.title = u"Phone";
        phone.exStyle = WS_EX_CAPTIONOKBTN;
        TestProgram& plain = Program(u"plain");
        for (TestProgram* p : {&plain, &phone, &sheet}) {
            p->handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                return m == WM_COMMAND ? 0 : DefWindowProcW(h, m, w, l);
            };
            Launch(*p);
            device().RecordMessages(p->hwnd);
        }
        auto* confirm = BarFunction<decltype(ConfirmTask)>("_Z11ConfirmTaskP6HWND__");
        for (TestProgram* p : {&sheet, &phone}) {
            SCOPED_TRACE(Text(p->title));
            device().Call([&] { confirm(p->hwnd); });
            device().RunUntilIdle();
            EXPECT_EQ(CountOf(p->hwnd, kOk), 1);  // from the shell's button
        }
        device().Call([&] { confirm(plain.hwnd); });
        device().RunUntilIdle();
        EXPECT_TRUE(Minimised(plain.hwnd));  // the shell's "X" minimised it
        EXPECT_EQ(CountOf(plain.hwnd, kOk), 0);
        EXPECT_TRUE(device().IsRunning(plain.pid));
    }
}

// --- resources ------------------------------------------------------------------------

TEST_F(TasksTest, AThousandMenuBuildsLeaveNoObjectBehind) {
    StartWithApps();
    StartApps({u"\\Windows\\reader.exe", u"\\Windows\\calc.exe", u"\\Windows\\poutlook.exe",
               u"\\Windows\\notes.exe"});
    TestProgram& tasks = Program(u"tasks");
    tasks.path = u"\\Program Files\\poutlook\\tasks.exe";
    tasks.className = u"Tasks";
    tasks.title = u"Tasks";
    tasks.started = [](HWND h) {
        // An icon of the window's own: the menu borrows it.
        HICON icon = nullptr;
        SHFILEINFO info{};
        if (SHGetFileInfo(u"\\Windows\\notes.exe", 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON))
            icon = info.hIcon;
        SendMessageW(h, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    };
    Launch(tasks);
    BuildMenu();
    ASSERT_EQ(RowTitles().front(), "Tasks");
    EXPECT_EQ(Rows()[0].iconOwned, 0);
    EXPECT_EQ(reinterpret_cast<LRESULT>(Rows()[0].icon), Send(tasks.hwnd, WM_GETICON, ICON_SMALL));
    EXPECT_EQ(Rows()[1].iconOwned, 1);
    ObjectCounts before = device().LiveObjects();
    auto* build = BarFunction<decltype(BuildTaskMenu)>("_Z13BuildTaskMenuv");
    device().Call([build] {
        for (int i = 0; i < 1000; i++) build();
    });
    EXPECT_EQ(device().LiveObjects(), before);
    EXPECT_EQ(TaskCount(), 6);
}

// A program's icon is taken from the shell once while the program runs:
// the next openings show the same icon without asking the shell again (its
// file is gone, and the shell would have none), and it goes back when the
// program ends or the bar reloads.
TEST_F(TasksTest, AProgramsIconIsTakenOnceWhileItRunsAndGivenBackWhenItEnds) {
    StartWithApps();
    TestProgram& stays = Program(u"stays");
    TestProgram& comes = Program(u"comes");
    Launch(stays);
    BuildMenu();
    ObjectCounts oneProgram = device().LiveObjects();
    Launch(comes);
    BuildMenu();
    ASSERT_THAT(RowTitles(), ElementsAre("comes", "stays"));
    HICON icons[2] = {Rows()[0].icon, Rows()[1].icon};
    ASSERT_NE(icons[0], nullptr);
    ObjectCounts twoPrograms = device().LiveObjects();
    EXPECT_EQ(twoPrograms.icons, oneProgram.icons + 1);
    EXPECT_EQ(twoPrograms.handles, oneProgram.handles + 1);  // the process, so that its id stays its own
    ASSERT_EQ(std::remove(device().HostPath(comes.path).c_str()), 0);
    BuildMenu();
    EXPECT_EQ(Rows()[0].icon, icons[0]);
    EXPECT_EQ(Rows()[1].icon, icons[1]);
    EXPECT_EQ(Rows()[0].iconOwned, 1);
    EXPECT_EQ(device().LiveObjects(), twoPrograms);

    // A thousand openings while the second program ends and starts again.
    auto* build = BarFunction<decltype(BuildTaskMenu)>("_Z13BuildTaskMenuv");
    for (int round = 0; round < 20; round++) {
        Post(comes.hwnd, WM_CLOSE);
        device().RunUntilIdle();
        ASSERT_FALSE(device().IsRunning(comes.pid)) << round;
        device().Call([build] {
            for (int i = 0; i < 25; i++) build();
        });
        ASSERT_EQ(device().LiveObjects(), oneProgram) << "its icon went back as it ended, round " << round;
        Launch(comes);
        device().Call([build] {
            for (int i = 0; i < 25; i++) build();
        });
        ASSERT_EQ(TaskCount(), 2);
        ASSERT_EQ(device().LiveObjects(), twoPrograms) << round;
    }
    // A reload gives every icon back; the next opening takes them again.
    ObjectCounts withMenu = device().LiveObjects();
    Send(BarWindow(), UpdateMessage());
    ObjectCounts reloaded = device().LiveObjects();
    EXPECT_EQ(reloaded.icons, withMenu.icons - 4);  // both programs' and the two close boxes
    EXPECT_EQ(reloaded.handles, withMenu.handles - 2);
    BuildMenu();
    EXPECT_EQ(device().LiveObjects(), withMenu);
}

TEST_F(TasksTest, AHundredCloseAllCyclesLeaveNoObjectBehind) {
    StartWithApps();
    BuildMenu();  // the bar keeps its last menu
    ObjectCounts before = device().LiveObjects();
    for (int cycle = 0; cycle < 100; cycle++) {
        StartApps({u"\\Windows\\wmplayer.exe", u"\\Windows\\reader.exe", u"\\Windows\\calc.exe",
                   u"\\Windows\\poutlook.exe", u"\\Windows\\notes.exe"});
        BuildMenu();
        Command(IDM_CLOSEALL);
        ASSERT_EQ(device().Processes().size(), 2u) << "cycle " << cycle;
    }
    BuildMenu();
    EXPECT_EQ(device().LiveObjects(), before);
}

TEST_F(TasksTest, AClosingPassOfMoreThanTwentyFiveWindowsClosesThemAll) {
    StartWithApps();
    TestProgram& many = Program(u"many");
    std::vector<std::pair<std::u16string, std::u16string>> windows;
    for (int i = 0; i < 39; i++) windows.push_back({u"TestWindow", Widen("W" + std::to_string(i))});
    AddWindows(many, windows);
    Launch(many);
    Command(IDM_CLOSEALL);
    EXPECT_FALSE(device().IsRunning(many.pid));
    EXPECT_EQ(device().Foreground(), device().FindWindow(u"DesktopExplorerWindow"));
}

}  // namespace
