// Window messages by name, and message sequences as tables checked by one
// helper, which prints both sequences side by side where they part:
//
//   MessageRecorder recorder;
//   Handler spy = recorder.Spy("A");
//   ... make a window run by `spy`, act on it ...
//   const std::vector<MessageEntry> kActivated = {
//       {WM_ACTIVATE, kSent | kWParam, WA_ACTIVE, 0, "A"},
//       {WM_SETFOCUS, kSent | kDefWinProc, 0, 0, "A"},
//   };
//   EXPECT_TRUE(MatchesSequence(recorder.seen, kActivated));
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/device.h"
#include "test_programs.h"
#include "winapi.h"

namespace sim::testing {

// A message's name: "WM_ACTIVATE", "LB_GETCOUNT", "WM_USER+3", "WM_APP+1", a
// registered message by the name given to NameMessage, else its number in hex.
std::string MessageName(UINT message);
// Names a registered message (a number from RegisterWindowMessageW) in printed sequences.
void NameMessage(UINT message, const std::string& name);

// What an entry of a sequence says of its message.
enum MessageFlags : unsigned {
    kSent = 1u << 0,        // the procedure was called directly: sent, or called by the system
    kPosted = 1u << 1,      // dispatched from the thread's queue
    kOptional = 1u << 2,    // may be missing
    kDefWinProc = 1u << 3,  // came while a DefWindowProcW of the thread ran
    kWParam = 1u << 4,      // wParam is checked
    kLParam = 1u << 5,      // lParam is checked
};

// One entry of an expected sequence. Sent, posted and default procedure are
// checked when the entry gives one of them; wParam and lParam when flagged;
// the window when named (the name a recorder's spy was given).
struct MessageEntry {
    UINT message;
    unsigned flags = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    const char* window = nullptr;
};

// A message a window procedure got. `flags` holds kSent or kPosted and
// kDefWinProc where the recorder knew them (the device's own records do not
// know how a message came).
struct SeenMessage {
    UINT message;
    unsigned flags;
    WPARAM wParam;
    LPARAM lParam;
    std::string window;
};

// The device's record of a window's messages (Device::Messages), under a name.
std::vector<SeenMessage> SeenFrom(const std::vector<MessageRecord>& records, const std::string& window = "");

// Whether `seen` is `expected`, entry for entry (optional entries may be
// missing). On a difference the message shows both sequences side by side.
::testing::AssertionResult MatchesSequence(const std::vector<SeenMessage>& seen,
                                           const std::vector<MessageEntry>& expected);

// Notes the messages of the windows it spies on, with how each came: sent or
// posted (dispatched by RecordingMessageLoop below), and within a
// DefWindowProcW of the thread or not.
class MessageRecorder {
public:
    // A window procedure that notes the messages `keep` accepts (all when
    // empty) under `name`, then runs `next` (DefProc when empty).
    // WM_WINDOWPOSCHANGED is noted with its WINDOWPOS flags as lParam.
    Handler Spy(const std::string& name, std::function<bool(UINT)> keep = {}, Handler next = {});
    // DefWindowProcW, with what comes meanwhile noted as kDefWinProc.
    static LRESULT DefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::vector<SeenMessage> seen;
};

// The calling program's message loop (as MessageLoop of test_programs.h),
// each message dispatched known to recorders as posted. Returns the exit code.
int RecordingMessageLoop();

}  // namespace sim::testing
