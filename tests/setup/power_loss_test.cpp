// The battery dies while the settings are being saved: at every one of the
// device's storage operations of a first run, and of an "Apply", in turn.
// The next boot finds the settings of before the save or of after it,
// whole, and the bar behaves accordingly: it runs the settings tool again
// when nothing was saved, and docks with what was saved otherwise.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/storage.h"
#include "registry/registry.h"
#include "resource.h"
#include "setup_fixture.h"

namespace sim::testing {
namespace {

namespace fs = std::filesystem;

// The settings as the registry file holds them: each value under the
// settings key with its key, as the device would export them (keys without
// values hold no setting).
std::string StoredSettings(const std::string& registryFile) {
    std::string error;
    auto registry = reg::Registry::Open(registryFile, &error);
    if (!registry) return "unreadable: " + error;
    std::istringstream in(registry->Export());
    std::string out, line, key;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '[') key = line;
        else if (key.rfind(std::string("[") + kTreloKey, 0) == 0) out += key + " " + line + "\n";
    }
    return out;
}

class PowerLossTest : public SetupTest {
protected:
    PowerLossTest() : folder_(ThrowawayFolder("power_loss_test")) {}
    ~PowerLossTest() override { fs::remove_all(folder_); }

    std::string RegistryFile() const { return folder_ + "/registry.reg"; }
    std::string Files() const { return folder_ + "/files"; }
    void Fresh(const std::string& registryText) {
        fs::remove_all(folder_);
        fs::create_directories(Files());
        std::ofstream(RegistryFile(), std::ios::binary) << registryText;
    }
    void BootOnStorage() {
        Boot({.registryFile = RegistryFile(), .fileSystemRoot = Files()});
        InstallBar();
        InstallSetup();
    }
    void TapOk() {
        RECT taskbar = ScreenRect(Taskbar());
        device().Tap(taskbar.right - 15, (taskbar.top + taskbar.bottom) / 2);
        device().RunUntilIdle();
    }
    DWORD SetupProcess() {
        std::vector<DWORD> pids = device().Processes(u"TreloSetup.exe");
        return pids.empty() ? 0 : pids[0];
    }

    // Runs `scenario` once whole, then again with the power cut at each of
    // the storage operations it made after `prepare`, in turn. After each
    // cut the stored settings are `before` or what the whole run stored,
    // and `check` looks at the device booted again on them.
    void CutAtEveryStep(const std::string& start, const std::function<void()>& prepare,
                        const std::function<void()>& scenario,
                        const std::function<void(bool saved)>& check) {
        std::vector<std::string> whole;
        std::string after;
        // Twice: the first run warms what the host keeps between devices
        // (loaded program modules), so that every later run takes the same steps.
        for (int warm = 0; warm < 2; ++warm) {
            device_.reset();
            Fresh(start);
            BootOnStorage();
            prepare();
            whole.clear();
            storage::OnOperation([&](uint64_t, const char* what, const std::string&) { whole.push_back(what); });
            scenario();
            device().RunFor(3000);
            storage::OnOperation(nullptr);
            device_.reset();
            after = StoredSettings(RegistryFile());
        }
        device_.reset();
        Fresh(start);
        const std::string before = StoredSettings(RegistryFile());
        ASSERT_NE(before, after);
        ASSERT_FALSE(whole.empty());
        int sawBefore = 0, sawAfter = 0;
        for (size_t step = 1; step <= whole.size(); ++step) {
            device_.reset();
            SCOPED_TRACE("power cut at step " + std::to_string(step) + " of " + std::to_string(whole.size()) + " (" +
                         whole[step - 1] + ")");
            Fresh(start);
            BootOnStorage();
            prepare();
            std::vector<std::string> done;
            storage::OnOperation([&](uint64_t, const char* what, const std::string&) { done.push_back(what); });
            device().CutPowerAt(device().StorageOperations() + step);
            scenario();
            device().RunFor(3000);
            storage::OnOperation(nullptr);
            ASSERT_TRUE(device().PowerLost());
            // The same steps as the whole run, up to the cut.
            ASSERT_EQ(done, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(step)));
            device_.reset();

            std::string stored = StoredSettings(RegistryFile());
            ASSERT_TRUE(stored == before || stored == after) << "stored:\n" << stored;
            (stored == after ? sawAfter : sawBefore)++;
            BootOnStorage();
            for (const auto& entry : fs::directory_iterator(folder_))
                EXPECT_TRUE(entry.path().filename() == "files" || entry.path().filename() == "registry.reg")
                    << entry.path();
            check(stored == after);
            for (int tries = 0; tries < 3 && Sheet(); ++tries) {
                Post(Sheet(), WM_COMMAND, IDCANCEL);
                device().RunUntilIdle();
            }
        }
        // The cut fell both before and after the moment the save took hold.
        EXPECT_GT(sawBefore, 0);
        EXPECT_GT(sawAfter, 0);
    }

    std::string folder_;
};

TEST_F(PowerLossTest, AFirstRunCutAtAnyStepLeavesNoSettingsOrAllOfThem) {
    CutAtEveryStep(
        "REGEDIT4\n", [&] {
            StartBar();
            device().RunUntilIdle();
            ASSERT_TRUE(SheetOpen());
        },
        [&] { TapOk(); },
        [&](bool saved) {
            // Nothing saved: the bar's next start is a first run again.
            DWORD bar = StartBar();
            device().RunUntilIdle();
            EXPECT_EQ(SheetOpen(), !saved);
            EXPECT_EQ(BarWindow() != nullptr, saved);
            EXPECT_TRUE(device().IsRunning(bar));
        });
}

// Settings saved once, then changed on the Images page and applied.
TEST_F(PowerLossTest, AnApplyCutAtAnyStepLeavesTheOldSettingsOrTheNewWhole) {
    std::string saved;
    {
        Fresh("REGEDIT4\n");
        BootOnStorage();
        setupPid_ = StartSetup();
        TapOk();
        device_.reset();
        std::ifstream in(RegistryFile(), std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_NE(saved.find("DisplayItems"), std::string::npos);
    CutAtEveryStep(
        saved,
        [&] {
            StartBar();
            device().RunUntilIdle();
            setupPid_ = StartSetup();
            TapWindow(Control(IDC_BACKGROUND_COLOR));
        },
        [&] { TapWindow(Control(IDC_APPLY)); },
        [&](bool) {
            DWORD bar = StartBar();
            device().RunUntilIdle();
            EXPECT_FALSE(SheetOpen());
            EXPECT_NE(BarWindow(), nullptr);
            EXPECT_TRUE(device().IsRunning(bar));
        });
}

// The settings tool saves as a careful program does: every value, then a
// flush, so that its settings are in the store as "Apply" returns, before
// the system would have flushed them on its own.
TEST_F(PowerLossTest, ApplyPutsTheSettingsInTheStoreAtOnce) {
    Fresh("REGEDIT4\n");
    BootOnStorage();
    setupPid_ = StartSetup();
    uint64_t before = device().Now();
    TapWindow(Control(IDC_APPLY));
    ASSERT_LT(device().Now() - before, 1000u);
    std::string stored = StoredSettings(RegistryFile());
    for (const char* value : {"DisplayItems", "bgType", "bgColor", "bgIndex", "bgCustom", "TapHoldClose", "ImageFile",
                              "Order", "Icon0] \"Display", "Icon2] \"File"})
        EXPECT_NE(stored.find(value), std::string::npos) << value << " in\n" << stored;
}

}  // namespace
}  // namespace sim::testing
