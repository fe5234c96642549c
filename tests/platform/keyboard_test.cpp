// Keys: key strokes reach the foreground window's thread as WM_KEYDOWN and
// WM_KEYUP, TranslateMessage adds WM_CHAR, and the key state is known.
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Feeds key strokes into a simulated device and compares the messages that a program's window
// receives with exact lists. Each test boots the device itself, sets its handlers before Launch,
// injects keys with Type, KeyDown and KeyUp or keybd_event, and lets the device run until idle
// before checking. Handlers record into the shared log or a local vector and pass every message on
// to DefWindowProcW. GetKeyState is asked inside a handler for the state at that message,
// GetAsyncKeyState outside it for the current state.
class KeyboardTest : public PlatformTest {
protected:
    // A program that logs its key messages, with Ctrl's state as it saw it.
    TestProgram& KeyLogger(const std::u16string& name) {
        TestProgram& p = Program(name);
        // The name is captured by value because the handler outlives this call. Other messages
        // leave kind null and are not logged, but everything still goes to DefWindowProcW.
        p.handler = [this, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            const char* kind = m == WM_KEYDOWN ? "down" : m == WM_KEYUP ? "up" : m == WM_CHAR ? "char" : nullptr;
            if (kind)
                log.push_back(Text(name) + " " + kind + " " + std::to_string(w) +
                              (GetKeyState(VK_CONTROL) < 0 ? " ctrl" : ""));
            return DefWindowProcW(h, m, w, l);
        };
        return p;
    }
};

TEST_F(KeyboardTest, KeysGoToTheForegroundThreadWithCharactersFromTranslateMessage) {
    Boot();
    // The program launched last has the foreground. Back logs as well, so the exact list below
    // also proves that it received nothing.
    TestProgram& back = KeyLogger(u"Back");
    TestProgram& front = KeyLogger(u"Front");
    Launch(back);
    Launch(front);
    device().Type(u"aB1 ");
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAreArray({"Front down 65", "Front char 97", "Front up 65",        // a
                                       "Front down 16", "Front down 66", "Front char 66",      // B
                                       "Front up 66", "Front up 16", "Front down 49",          // 1
                                       "Front char 49", "Front up 49", "Front down 32",        // space
                                       "Front char 32", "Front up 32"}));
}

TEST_F(KeyboardTest, CtrlQReachesTheProgramAsTheControlCharacterWithCtrlDownAsItSawIt) {
    Boot();
    TestProgram& p = KeyLogger(u"P");
    Launch(p);
    // The keys go in all at once; the program sees Ctrl down while it handles Q.
    device().Call([] {
        keybd_event(VK_CONTROL, 0, 0, 1);
        keybd_event('Q', 0, 0, 1);
        keybd_event('Q', 0, KEYEVENTF_KEYUP, 1);
        keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 1);
        // All four strokes are in, so the current state already has Ctrl up. The program's own
        // GetKeyState follows the message being handled instead, hence the ctrl marks in the log.
        EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    });
    device().RunUntilIdle();
    // The number 17 has two meanings here: as a key it is Ctrl itself, as a character it is
    // Ctrl+Q, 81 - 64. Ctrl's own release is seen with Ctrl already up, so the last entry has no
    // mark.
    EXPECT_THAT(log, ElementsAre("P down 17 ctrl", "P down 81 ctrl", "P char 17 ctrl", "P up 81 ctrl", "P up 17"));
}

TEST_F(KeyboardTest, KeyMessagesCarryTheStrokeAndTheStateIsKnown) {
    Boot();
    TestProgram& p = Program(u"P");
    std::vector<MessageRecord> keys;
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_KEYDOWN || m == WM_KEYUP) keys.push_back({m, w, l});
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    device().Call([] { keybd_event(VK_SHIFT, 0x2A, 0, 0); });
    EXPECT_EQ(device().Eval([] { return GetAsyncKeyState(VK_SHIFT); }), static_cast<SHORT>(0x8000));
    device().Call([] { keybd_event(VK_SHIFT, 0x2A, 0, 0); });  // held: a repeat
    device().Call([] { keybd_event(VK_SHIFT, 0x2A, KEYEVENTF_KEYUP, 0); });
    device().RunUntilIdle();
    // The low word is the repeat count 1 and bits 16 to 23 hold the scan code 0x2A, giving
    // 0x002A0001. A repeat adds bit 30, the previous state, giving 0x402A0001; the release sets
    // bits 30 and 31, giving 0xC02A0001.
    EXPECT_THAT(keys, ElementsAre(MessageRecord{WM_KEYDOWN, VK_SHIFT, 0x002A0001},
                                  MessageRecord{WM_KEYDOWN, VK_SHIFT, 0x402A0001},
                                  MessageRecord{WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC02A0001u)}));
    EXPECT_EQ(device().Eval([] { return GetAsyncKeyState(VK_SHIFT); }), 0);
}

TEST_F(KeyboardTest, EveryPrintableCharacterAndLettersBeyondTheLayoutReachAnEditExactly) {
    Boot();
    TestProgram& p = Program(u"P");
    HWND edit = nullptr;
    p.started = [&](HWND h) {
        // ES_AUTOHSCROLL matters: a single-line edit without it takes only text that fits its
        // width, and 95 printable characters plus 5 further letters are typed into a control 200
        // pixels wide.
        edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 4, 4, 200, 20, h,
                               nullptr, nullptr, nullptr);
        // Typed keys go to the focus window, so without this they would reach the parent and not
        // the edit.
        SetFocus(edit);
    };
    Launch(p);
    std::u16string text;
    for (char16_t c = u' '; c <= u'~'; ++c) text += c;
    text += u"\u00e9\u00fc\u00df\u00c5\u0416";  // e acute, u umlaut, sharp s, A ring, Cyrillic Zhe
    device().Type(text);
    device().RunUntilIdle();
    EXPECT_EQ(WindowText(edit), text);
}

TEST_F(KeyboardTest, AProgramReadingOnlyKeyDownsSeesTheKeysOfTheLayout) {
    Boot();
    TestProgram& p = Program(u"P");
    std::vector<std::pair<WPARAM, bool>> downs;  // the key, and Shift as the program saw it
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Shift's own key-down is skipped; its state is recorded with each other key instead, so !
        // becomes the 1 key with Shift down, and ; and : share VK_OEM_1.
        if (m == WM_KEYDOWN && w != VK_SHIFT) downs.push_back({w, GetKeyState(VK_SHIFT) < 0});
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    device().Type(u"a!;:,<.>/?`~[{\\|]}'\"=+-_\r\b\t\x1B");
    device().RunUntilIdle();
    std::vector<std::pair<WPARAM, bool>> expected = {
        {'A', false},          {'1', true},           {VK_OEM_1, false},     {VK_OEM_1, true},    {VK_OEM_COMMA, false},
        {VK_OEM_COMMA, true},  {VK_OEM_PERIOD, false}, {VK_OEM_PERIOD, true}, {VK_OEM_2, false},   {VK_OEM_2, true},
        {VK_OEM_3, false},     {VK_OEM_3, true},      {VK_OEM_4, false},     {VK_OEM_4, true},    {VK_OEM_5, false},
        {VK_OEM_5, true},      {VK_OEM_6, false},     {VK_OEM_6, true},      {VK_OEM_7, false},   {VK_OEM_7, true},
        {VK_OEM_PLUS, false},  {VK_OEM_PLUS, true},   {VK_OEM_MINUS, false}, {VK_OEM_MINUS, true}, {VK_RETURN, false},
        {VK_BACK, false},      {VK_TAB, false},       {VK_ESCAPE, false}};
    EXPECT_EQ(downs, expected);
}

TEST_F(KeyboardTest, TranslateMessageMakesTheCharactersOfEachKey) {
    Boot();
    TestProgram& p = KeyLogger(u"P");
    Launch(p);
    struct Case {
        std::vector<BYTE> held;  // pressed first, released after
        BYTE key;
        const char16_t* chars;   // what the host's keyboard typed; null: the device's layout
        std::string expected;    // the WM_CHAR, or nothing
    };
    const Case cases[] = {
        {{}, VK_NUMPAD7, nullptr, "55"},                 // the keypad's 7
        {{}, VK_MULTIPLY, nullptr, "42"},                // *
        {{}, VK_ADD, nullptr, "43"},                     // +
        {{}, VK_SUBTRACT, nullptr, "45"},                // -
        {{}, VK_DECIMAL, nullptr, "46"},                 // .
        {{}, VK_DIVIDE, nullptr, "47"},                  // /
        {{VK_LSHIFT}, '8', nullptr, "42"},               // Shift+8 is *
        {{VK_CAPITAL}, 'A', nullptr, "65"},              // Caps Lock (pressed and released: toggled)
        {{VK_CONTROL}, VK_OEM_4, nullptr, "27"},         // Ctrl+[ is Escape
        {{}, VK_HOME, nullptr, ""},                      // no character
        {{}, VK_F1, nullptr, ""},
        {{}, VK_OEM_1, u"\u00f6", "246"},                // a German keyboard's o umlaut on the ; key
        {{}, VK_OEM_PLUS, u"", ""},                      // a dead key: nothing yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        for (BYTE k : c.held) device().KeyDown(k);
        // Caps Lock acts by its toggle, so it is released before A goes down. It then stays on for
        // the later rows, which type no letter from the device's layout; one added after them
        // would come out in upper case.
        if (c.key == 'A' && !c.held.empty()) device().KeyUp(VK_CAPITAL);
        if (c.chars)
            device().KeyDown(c.key, c.chars);
        else
            device().KeyDown(c.key);
        device().KeyUp(c.key);
        for (BYTE k : c.held)
            if (k != VK_CAPITAL) device().KeyUp(k);
        device().RunUntilIdle();
        std::string got;
        // Takes the number after the seven characters of the prefix up to the next space, so P
        // char 27 ctrl yields 27; without a space the rest of the line is taken. Several
        // characters would be joined, so a doubled one fails the comparison.
        for (const std::string& line : log)
            if (line.rfind("P char ", 0) == 0) got += line.substr(7, line.find(' ', 7) - 7);
        EXPECT_EQ(got, c.expected);
    }
    device().KeyDown(VK_CAPITAL);  // Caps Lock off again
    device().KeyUp(VK_CAPITAL);
}

TEST_F(KeyboardTest, AltMakesSystemKeysAndEveryModifierIsKnownOnBothSides) {
    Boot();
    TestProgram& p = Program(u"P");
    std::vector<MessageRecord> keys;
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m >= WM_KEYDOWN && m <= WM_SYSCHAR) keys.push_back({m, w, l});
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    device().KeyDown(VK_LMENU);
    EXPECT_EQ(device().Eval([] { return GetAsyncKeyState(VK_MENU) & 0x8000; }), 0x8000);
    EXPECT_EQ(device().Eval([] { return GetAsyncKeyState(VK_LMENU) & 0x8000; }), 0x8000);
    device().KeyDown('F');
    device().KeyUp('F');
    device().KeyUp(VK_LMENU);
    device().KeyDown(VK_RCONTROL);
    EXPECT_EQ(device().Eval([] { return GetAsyncKeyState(VK_CONTROL) & 0x8000; }), 0x8000);
    device().KeyUp(VK_RCONTROL);
    device().RunUntilIdle();
    // Bit 29, 0x20000000, says that Alt is down, and a release adds bits 30 and 31, hence
    // 0xE0000001. The messages name the general key, VK_MENU or VK_CONTROL, although one side was
    // pressed; the right Ctrl shows only in bit 24, the extended-key flag, as 0x01000001.
    EXPECT_THAT(keys, ElementsAre(MessageRecord{WM_SYSKEYDOWN, VK_MENU, 0x20000001},
                                  MessageRecord{WM_SYSKEYDOWN, 'F', 0x20000001},
                                  MessageRecord{WM_SYSCHAR, 'f', 0x20000001},
                                  MessageRecord{WM_SYSKEYUP, 'F', static_cast<LPARAM>(0xE0000001u)},
                                  MessageRecord{WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xE0000001u)},
                                  MessageRecord{WM_KEYDOWN, VK_CONTROL, 0x01000001},
                                  MessageRecord{WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC1000001u)}));
    EXPECT_EQ(device().Eval([] { return GetAsyncKeyState(VK_MENU); }), 0);
}

TEST_F(KeyboardTest, AKeyHeldDownRepeatsWithThePreviousStateSet) {
    Boot();
    TestProgram& p = KeyLogger(u"P");
    std::vector<LPARAM> lparams;
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_KEYUP) lparams.push_back(l);
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    // The host's auto-repeat: key-downs with their characters, one release.
    for (int i = 0; i < 3; ++i) device().KeyDown(VK_OEM_MINUS, u"-");
    device().KeyUp(VK_OEM_MINUS);
    device().RunUntilIdle();
    // Three key-downs with a character each and one release make seven entries. A WM_CHAR carries
    // the lParam of its key-down, so the first pair has bit 30 clear and the two repeats have it
    // set.
    EXPECT_THAT(lparams, ElementsAre(0x00000001, 0x00000001, 0x40000001, 0x40000001, 0x40000001, 0x40000001,
                                     static_cast<LPARAM>(0xC0000001u)));
}

}  // namespace
}  // namespace sim::testing
