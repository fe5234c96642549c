// The tests' message names and sequence check: every message the platform
// defines has its name, and a sequence that differs is shown side by side.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "message_sequence.h"

namespace sim::testing {
namespace {

TEST(MessageNames, EverySystemMessageThePlatformDefinesIsNamed) {
    // "#define WM_PAINT 0x000F": the messages of the system and its controls.
    const std::regex define(R"(#define ((WM|EM|LB|CB|BM|STM)_[A-Z0-9_]+)\s+(0x[0-9A-Fa-f]+))");
    int named = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TRELO_SOURCE_DIR "/platform/include/ppc")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, define)) continue;
            UINT value = static_cast<UINT>(std::stoul(m[3].str(), nullptr, 16));
            if (value >= WM_USER) continue;  // WM_USER itself, WM_APP: ranges, not messages
            const std::string macro = m[1].str();
            if (macro.ends_with("FIRST") || macro.ends_with("LAST")) continue;  // WM_KEYLAST...: bounds of a range
            std::string name = MessageName(value);
            EXPECT_NE(name.rfind("0x", 0), 0u) << m[1] << " in " << entry.path().filename() << " has no name";
            ++named;
        }
    }
    EXPECT_GT(named, 100);
    EXPECT_EQ(MessageName(WM_USER + 3), "WM_USER+3");
    EXPECT_EQ(MessageName(WM_APP + 1), "WM_APP+1");
    NameMessage(0xC123, "SomethingRegistered");
    EXPECT_EQ(MessageName(0xC123), "SomethingRegistered");
}

TEST(MessageSequence, OptionalEntriesMayBeMissingAndADifferenceIsShownSideBySide) {
    const std::vector<SeenMessage> seen = {{WM_ACTIVATE, kSent, WA_ACTIVE, 0, "A"},
                                           {WM_SETFOCUS, kSent | kDefWinProc, 0, 0, "A"},
                                           {WM_PAINT, kPosted, 0, 0, "A"}};
    EXPECT_TRUE(MatchesSequence(seen, {{WM_ACTIVATE, kSent | kWParam, WA_ACTIVE, 0, "A"},
                                       {WM_ERASEBKGND, kOptional},
                                       {WM_SETFOCUS, kSent | kDefWinProc},
                                       {WM_PAINT, kPosted}}));
    // Each of these differs from what was seen in one respect.
    const std::vector<std::vector<MessageEntry>> wrong = {
        {{WM_ACTIVATE, kWParam, WA_CLICKACTIVE}, {WM_SETFOCUS, kDefWinProc}, {WM_PAINT}},
        {{WM_ACTIVATE}, {WM_SETFOCUS}, {WM_PAINT}},                         // not from DefWindowProcW
        {{WM_ACTIVATE}, {WM_SETFOCUS, kDefWinProc}, {WM_PAINT, kSent}},     // posted, not sent
        {{WM_ACTIVATE, 0, 0, 0, "B"}, {WM_SETFOCUS, kDefWinProc}, {WM_PAINT}},
        {{WM_ACTIVATE}, {WM_SETFOCUS, kDefWinProc}},                        // one more was seen
    };
    for (const auto& expected : wrong) EXPECT_FALSE(MatchesSequence(seen, expected));
    ::testing::AssertionResult result = MatchesSequence(seen, wrong[0]);
    const std::string shown = result.message();
    EXPECT_NE(shown.find("> WM_ACTIVATE w=2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("A WM_ACTIVATE sent w=1 l=0"), std::string::npos) << shown;
}

}  // namespace
}  // namespace sim::testing
