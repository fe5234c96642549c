// The behaviour probe (win32/probe/behaviour.cpp) is a plain Win32 program
// that is also built for Windows and run under Wine, so that its report on
// the device can be set beside an independent Win32's
// (tests/win32/probe_compare.py). Here it runs on the device: it must run
// to its end without stopping the device and report every item.
#include <cstdlib>
#include <fstream>
#include <string>

#include "device_fixture.h"

namespace sim::testing {
namespace {

class BehaviourProbeTest : public DeviceTest {};

TEST_F(BehaviourProbeTest, RunsToItsEndAndReportsEveryItem) {
    Boot();
    device().Install(u"\\Windows\\behaviour.exe", ProgramImage::Module(BEHAVIOUR_PROBE_PATH));
    DWORD pid = device().Start(u"\\Windows\\behaviour.exe");
    ASSERT_NE(pid, 0u);
    device().RunUntilIdle();
    ASSERT_EQ(device().ExitCode(pid), std::optional<DWORD>(0u));

    std::u16string report = device().Eval([] {
        std::u16string text;
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Trelo Probe", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return text;
        WCHAR buffer[4096] = {};
        DWORD type = 0, size = sizeof buffer - sizeof(WCHAR);
        if (RegQueryValueExW(key, u"Report", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            text = buffer;
        RegCloseKey(key);
        return text;
    });
    std::string lines;  // the report is ASCII: one "name: value" a line
    for (char16_t c : report) lines += c == u';' ? '\n' : static_cast<char>(c);
    for (std::string item : {"lb_selectstring(-1,b): ", "cb_selectstring(-1,ch): ", "zorder_after_show_prev_of_C: ",
                             "wm_showwindow_on_show_count: ", "focus_after_destroying_focused_child: ",
                             "dm_getdefid: ", "dialog_visible_create_en_killfocus: ", "mono9_bmWidthBytes: ",
                             "topdown_dib_dsBmih.biHeight: ", "updown_getpos_after_range_10_20: ",
                             "checkmenuitem_first: ", "state_203_after_sub: ", "minimise: "})
        EXPECT_NE(lines.find(item), std::string::npos) << item << " missing from\n" << lines;

    if (const char* out = std::getenv("TRELO_PROBE_REPORT")) {
        std::ofstream file(out);
        for (size_t at = 0; at < lines.size();) {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos) end = lines.size();
            std::string line = lines.substr(at, end - at);
            while (!line.empty() && line.front() == ' ') line.erase(0, 1);
            file << line << '\n';
            at = end + 1;
        }
    }
}

}  // namespace
}  // namespace sim::testing
