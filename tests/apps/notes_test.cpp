// Notes as a person uses it: a note typed over several lines, saved and
// read back, the save question answered each way, and a second start that
// brings the running copy forward.
#include "apps_fixture.h"

namespace sim::testing {
namespace {

// Drives the notes program on a simulated device as a user would and compares three things: the
// text in its edit field, the Text value saved under this key, and the message boxes and processes
// the device lists. Input waits until the device runs, so the tests let it run to idle before they
// look. A window handle holds for one run of the program; a start after it has ended gives a new
// one.
const char* kNotesKey = "HKEY_CURRENT_USER\\Software\\Samples\\Notes";

class NotesTest : public AppsTest {
protected:
    // The window exists only once the program has run, so it is looked up after the device is
    // idle. While a copy is running, the same call serves as the second start.
    HWND StartNotes() {
        device().Start(u"\\Windows\\notes.exe");
        device().RunUntilIdle();
        return device().FindWindow(u"Notes");
    }
    HWND Field(HWND notes) { return Child(notes, u"Edit"); }
    std::string Saved() { return RegistryText(kNotesKey, "Text"); }
    // Control is held around the typed s and let go before the device runs, so it does not affect
    // later typing.
    void CtrlS() {
        device().KeyDown(VK_CONTROL);
        device().Type(u"s");
        device().KeyUp(VK_CONTROL);
        device().RunUntilIdle();
    }
};

TEST_F(NotesTest, ANoteTypedOverTwoLinesIsSavedAndReadBackOnTheNextStart) {
    HWND notes = StartNotes();
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(device().Focus(), Field(notes));
    device().Type(u"Milk\rEggs");
    device().RunUntilIdle();
    EXPECT_EQ(Text(WindowText(Field(notes))), "Milk\r\nEggs");
    CtrlS();
    Look("notes");
    EXPECT_EQ(Saved(), "Milk\r\nEggs");
    EXPECT_TRUE(device().MessageBoxes().empty());

    // Saved: closing asks nothing.
    Post(notes, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_TRUE(device().MessageBoxes().empty());
    EXPECT_TRUE(device().Processes(u"notes.exe").empty());

    notes = StartNotes();
    EXPECT_EQ(Text(WindowText(Field(notes))), "Milk\r\nEggs");
    // Typing goes on where the note was read back, not over it.
    device().Call([&] { SendMessageW(Field(notes), EM_SETSEL, 10, 10); });
    // The note read back is 4 + 2 + 4 = 10 characters, the line break counting as two, so the
    // caret set at 10 stands at its end.
    device().Type(u"\rBread");
    CtrlS();
    EXPECT_EQ(Saved(), "Milk\r\nEggs\r\nBread");
}

TEST_F(NotesTest, SaveChangesAsksAndEachAnswerDoesWhatItSays) {
    struct Case {
        int answer;
        bool ends;
        const char* saved;
    } cases[] = {
        {IDYES, true, "Old\r\nNew"},
        {IDNO, true, "Old"},
        {IDCANCEL, false, "Old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each answer gets a freshly booted device with Old already saved, so the programs have to
        // be installed again.
        Boot({.registryText = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Samples\\Notes]\n\"Text\"=\"Old\"\n"});
        InstallSampleApps(device(), TRELO_APPS_DIR);
        HWND notes = StartNotes();
        // Old has 3 characters: 3, 3 puts the caret behind it with nothing selected, and the typed
        // text makes Old\r\nNew.
        device().Call([&] { SendMessageW(Field(notes), EM_SETSEL, 3, 3); });
        device().Type(u"\rNew");
        Post(notes, WM_CLOSE);
        device().RunUntilIdle();
        auto boxes = device().MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Text(boxes[0].text), "Save changes?");
        EXPECT_EQ(Text(boxes[0].caption), "Notes");
        // The mask keeps only the bits for the set of buttons, so an icon would not matter here.
        EXPECT_EQ(boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        // A second close while it asks asks nothing more.
        Post(notes, WM_CLOSE);
        device().RunUntilIdle();
        EXPECT_EQ(device().MessageBoxes().size(), 1u);

        device().AnswerMessageBox(c.answer);
        device().RunUntilIdle();
        EXPECT_EQ(device().Processes(u"notes.exe").empty(), c.ends);
        EXPECT_EQ(Saved(), c.saved);
        if (!c.ends) {
            EXPECT_EQ(Text(WindowText(Field(notes))), "Old\r\nNew");
        }
    }
}

TEST_F(NotesTest, StartedAgainTheRunningNoteComesForwardEvenWhenMinimisedOrAsking) {
    HWND notes = StartNotes();
    device().Type(u"Call Bob");
    device().Call([&] { ShowWindow(notes, SW_MINIMIZE); });
    device().RunUntilIdle();
    ASSERT_TRUE(Minimised(notes));

    StartNotes();
    EXPECT_EQ(device().Processes(u"notes.exe").size(), 1u);
    EXPECT_FALSE(Minimised(notes));
    EXPECT_EQ(device().Foreground(), notes);
    EXPECT_EQ(Text(WindowText(Field(notes))), "Call Bob");

    // While it asks, a start brings the question up with the note.
    Post(notes, WM_CLOSE);
    device().RunUntilIdle();
    HWND box = device().MessageBoxes().at(0).box;
    // Another screen is brought up first, so that the last check sees what the second start brings
    // forward.
    device().ShowShellScreen(ShellScreen::Programs);
    StartNotes();
    EXPECT_EQ(device().Processes(u"notes.exe").size(), 1u);
    EXPECT_EQ(device().Foreground(), box);
}

}  // namespace
}  // namespace sim::testing
