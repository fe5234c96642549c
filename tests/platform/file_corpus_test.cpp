// The files and resources the device reads, fed the fuzzers' seed corpora
// (fuzz/corpus/*) so every input that ever broke a reader keeps being read
// safely in every build, with or without clang; and the dialog template
// reader's bounds, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ctl/dialog_template.h"
#include "device_fixture.h"
#include "dialog_templates.h"
#include "kernel/resources.h"
#include "registry/registry.h"
#include "shell/shortcut.h"
#include "sim/resource_table.h"

namespace {

using namespace sim;
using namespace sim::testing;

using Files = std::vector<std::pair<std::string, std::string>>;

Files Corpus(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(TRELO_SOURCE_DIR) / "fuzz" / "corpus" / name;
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename().string(),
                           std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    return files;
}

// The bytes in a block of exactly their size, so a read past them is caught
// under the sanitizers.
std::unique_ptr<uint8_t[]> Exact(const std::string& bytes) {
    auto copy = std::make_unique<uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

TEST(FileCorpus, EveryRegistryFileIsReadAllOrNothing) {
    size_t accepted = 0, refused = 0;
    for (const auto& [name, text] : Corpus("reg")) {
        SCOPED_TRACE(name);
        sim::reg::Registry reg;
        reg.SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "Kept", 7);
        const std::string before = reg.Export();
        std::string error;
        if (!reg.Import(text, &error)) {
            ++refused;
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(reg.Export(), before);
            continue;
        }
        ++accepted;
        const std::string once = reg.Export();
        sim::reg::Registry again;
        ASSERT_TRUE(again.Import(once, &error)) << error;
        EXPECT_EQ(again.Export(), once);
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(FileCorpus, EveryShortcutIsReadSafely) {
    size_t accepted = 0;
    for (const auto& [name, bytes] : Corpus("shortcut")) {
        SCOPED_TRACE(name);
        sim::Shortcut s;
        if (!sim::ParseShortcutText(bytes, [](const std::u16string&) { return false; }, &s)) {
            EXPECT_EQ(name.rfind("nasty-", 0), 0u) << "a valid seed was refused";
            continue;
        }
        ++accepted;
        EXPECT_FALSE(s.target.empty());
    }
    EXPECT_GT(accepted, 0u);
}

TEST(FileCorpus, EveryDialogTemplateAndIconResourceIsReadWithinItsBytes) {
    size_t templates = 0, icons = 0;
    for (const auto& [name, bytes] : Corpus("dialog")) {
        SCOPED_TRACE(name);
        auto data = Exact(bytes);
        sim::ctl::Template t;
        if (sim::ctl::ParseDialogTemplate(data.get(), bytes.size(), &t) == sim::ctl::TemplateError::kNone) ++templates;
        sim::ResourceRecord file;
        file.typeId = 14;
        file.data = data.get();
        file.size = bytes.size();
        sim::ResourceDirectory out;
        unsigned next = 1;
        if (sim::SplitIconFile(file, &next, &out)) {
            ++icons;
            for (size_t i = 0; i + 1 < out.size(); ++i)
                EXPECT_LE(out[i].data + out[i].size, data.get() + bytes.size());
        }
    }
    EXPECT_GT(templates, 0u);
    EXPECT_GT(icons, 0u);
}

// A template cut short anywhere is refused as cut short, and nothing is read
// beyond the bytes it was given; whole, it reads as it was written.
TEST(DialogTemplateReader, ATemplateCutShortAnywhereIsRefused) {
    DialogTemplate whole(WS_POPUP | WS_CAPTION, {0, 0, 120, 80}, u"Settings", 9);
    whole.Add(u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON, {5, 5, 50, 14})
        .Add(u"STATIC", u"", 100, SS_ICON, {5, 25, 20, 20}, 7)
        .Add(u"EDIT", u"Text", 101, ES_AUTOHSCROLL, {5, 50, 100, 12});
    const std::string bytes(whole.Bytes().begin(), whole.Bytes().end());

    sim::ctl::Template t;
    auto data = Exact(bytes);
    ASSERT_EQ(sim::ctl::ParseDialogTemplate(data.get(), bytes.size(), &t), sim::ctl::TemplateError::kNone);
    EXPECT_EQ(t.title, u"Settings");
    EXPECT_EQ(t.pointSize, 9);
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_EQ(t.items[0].cls, u"BUTTON");
    EXPECT_EQ(t.items[1].textOrdinal, 7);
    EXPECT_EQ(t.items[2].text, u"Text");
    EXPECT_EQ(t.items[2].id, 101);

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto part = Exact(bytes.substr(0, cut));
        EXPECT_EQ(sim::ctl::ParseDialogTemplate(part.get(), cut, &t), sim::ctl::TemplateError::kTruncated);
    }
}

// A program whose dialog resource was cut short: the dialog manager refuses
// it rather than read past the resource; the whole one opens.
class CutDialogResourceTest : public DeviceTest {};

TEST_F(CutDialogResourceTest, ADialogResourceCutShortIsRefusedAndTheWholeOneOpens) {
    Boot();
    DialogTemplate whole(WS_POPUP | WS_CAPTION, {0, 0, 120, 80}, u"Settings", 9);
    whole.Add(u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON, {5, 5, 50, 14});
    const std::vector<uint8_t> full = whole.Bytes();
    const std::vector<uint8_t> cut(full.begin(), full.end() - 6);
    const SimResourceEntry table[] = {
        {nullptr, 5, nullptr, 1, full.data(), unsigned(full.size())},
        {nullptr, 5, nullptr, 2, cut.data(), unsigned(cut.size())},
        {},
    };
    struct Result {
        INT_PTR boxResult = 0;
        DWORD boxError = 0;
        HWND modeless = nullptr;
        DWORD modelessError = 0;
        HWND whole = nullptr;
    };
    static Result result;
    result = {};
    ProgramImage image = ProgramImage::Function([](HINSTANCE instance, LPWSTR, int) {
        auto proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
        SetLastError(0);
        result.boxResult = DialogBoxParamW(instance, MAKEINTRESOURCEW(2), nullptr, proc, 0);
        result.boxError = GetLastError();
        SetLastError(0);
        result.modeless = CreateDialogParamW(instance, MAKEINTRESOURCEW(2), nullptr, proc, 0);
        result.modelessError = GetLastError();
        result.whole = CreateDialogParamW(instance, MAKEINTRESOURCEW(1), nullptr, proc, 0);
        if (result.whole) DestroyWindow(result.whole);
        return 0;
    });
    image.resources = table;
    device().Install(u"\\Windows\\dlg.exe", image);
    ASSERT_NE(device().Start(u"\\Windows\\dlg.exe"), 0u);
    device().RunUntilIdle();
    EXPECT_EQ(result.boxResult, -1);
    EXPECT_EQ(result.boxError, DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(result.modeless, nullptr);
    EXPECT_EQ(result.modelessError, DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_NE(result.whole, nullptr);
}

}  // namespace
