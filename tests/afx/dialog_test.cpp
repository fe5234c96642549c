// Framework dialogs on the device: a program whose application object shows
// a dialog with data exchange, worked with the pen.
#include <climits>
#include <string>
#include <vector>

#include "afxwin.h"
#include "device_fixture.h"

namespace sim::testing {
namespace {

// A dialog template laid out in memory as resource scripts compile them.
class TemplateBuilder {
public:
    TemplateBuilder(const char16_t* title, short cx, short cy) {
        Dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
        Dword(0);
        Word(0);  // the count, set as controls are added
        Word(0), Word(0), Word(static_cast<WORD>(cx)), Word(static_cast<WORD>(cy));
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(title);
        Word(9);
        Text(u"Tahoma");
    }
    // A control of a predefined class (0x80 button, 0x81 edit, 0x82 static).
    TemplateBuilder& Control(WORD ordinal, WORD id, DWORD style, short x, short y, short cx, short cy,
                             const char16_t* text) {
        while (bytes_.size() % 4) bytes_.push_back(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x)), Word(static_cast<WORD>(y)), Word(static_cast<WORD>(cx)),
            Word(static_cast<WORD>(cy));
        Word(id);
        Word(0xFFFF);
        Word(ordinal);
        Text(text);
        Word(0);
        ++bytes_[8];
        return *this;
    }
    LPCDLGTEMPLATE Get() const { return reinterpret_cast<LPCDLGTEMPLATE>(bytes_.data()); }

private:
    void Word(WORD w) {
        bytes_.push_back(static_cast<BYTE>(w & 0xFF));
        bytes_.push_back(static_cast<BYTE>(w >> 8));
    }
    void Dword(DWORD d) {
        Word(static_cast<WORD>(d & 0xFFFF));
        Word(static_cast<WORD>(d >> 16));
    }
    void Text(const char16_t* text) {
        for (; *text; ++text) Word(*text);
        Word(0);
    }
    std::vector<BYTE> bytes_;
};

constexpr WORD kButton = 0x80, kEdit = 0x81;
constexpr int kNumber = 100, kName = 101;

class CNumberDlg : public CDialog {
public:
    int m_number = 7;
    AfxString m_name = TEXT("abc");
    CEdit m_numberEdit;
    int m_inits = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kNumber, m_numberEdit);
        DDX_Text(pDX, kNumber, m_number);
        DDX_Text(pDX, kName, m_name);
    }
    BOOL OnInitDialog() override {
        ++m_inits;
        return CDialog::OnInitDialog();
    }
    // Answers on the dialog's own thread, which has the focus.
    afx_msg LRESULT OnWhoHasFocus(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(::GetFocus()); }
    DECLARE_MESSAGE_MAP()
};

constexpr UINT kWhoHasFocus = WM_APP + 5;

BEGIN_MESSAGE_MAP(CNumberDlg, CDialog)
    ON_MESSAGE(kWhoHasFocus, OnWhoHasFocus)
END_MESSAGE_MAP()

// What the program's dialog ended with.
struct Outcome {
    bool ran = false;
    INT_PTR result = 0;
    int number = 0;
    AfxString name;
    int inits = 0;
};

class CNumberApp : public CWinApp {
public:
    CNumberApp(const TemplateBuilder* tmpl, Outcome* outcome) : tmpl_(tmpl), outcome_(outcome) {}
    BOOL InitInstance() override {
        CNumberDlg dlg;
        dlg.InitModalIndirect(tmpl_->Get());
        outcome_->result = dlg.DoModal();
        outcome_->number = dlg.m_number;
        outcome_->name = dlg.m_name;
        outcome_->inits = dlg.m_inits;
        outcome_->ran = true;
        return FALSE;  // the program ends here
    }

private:
    const TemplateBuilder* tmpl_;
    Outcome* outcome_;
};

class FrameworkDialogTest : public DeviceTest {
protected:
    void StartNumbers() {
        tmpl_.Control(kEdit, kNumber, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 10, 60, 14, u"")
            .Control(kEdit, kName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 30, 60, 14, u"")
            .Control(kButton, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 50, 40, 14, u"OK")
            .Control(kButton, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 50, 40, 14, u"Cancel");
        device().Install(u"\\Windows\\Numbers.exe", ProgramImage::Function([this](HINSTANCE instance, LPWSTR line, int show) {
                             CNumberApp app(&tmpl_, &outcome_);
                             return AfxWinMain(instance, nullptr, line, show);
                         }));
        pid_ = device().Start(u"\\Windows\\Numbers.exe");
        device().RunUntilIdle();
        dialog_ = device().FindWindow(u"Dialog", &kTitle);
        if (!dialog_)
            for (const WindowInfo& w : device().Windows())
                if (w.title == kTitle && w.depth == 0) dialog_ = w.hwnd;
    }
    HWND Item(int id) { return device().Eval([&] { return GetDlgItem(dialog_, id); }); }
    void TapItem(int id) { TapWindow(Item(id)); }

    const std::u16string kTitle = u"Numbers dialog";
    TemplateBuilder tmpl_{u"Numbers dialog", 120, 70};
    Outcome outcome_;
    DWORD pid_ = 0;
    HWND dialog_ = nullptr;
};

TEST_F(FrameworkDialogTest, TheDialogOpensWithItsMembersAndOkTakesTheTextsBack) {
    Boot();
    StartNumbers();
    ASSERT_NE(dialog_, nullptr) << device().DescribeWindows();
    EXPECT_EQ(WindowText(Item(kNumber)), u"7");
    EXPECT_EQ(WindowText(Item(kName)), u"abc");

    device().Call([&] {
        SetWindowTextW(GetDlgItem(dialog_, kNumber), u" -42 ");
        SetWindowTextW(GetDlgItem(dialog_, kName), u"Zed");
    });
    TapItem(IDOK);
    EXPECT_TRUE(outcome_.ran);
    EXPECT_EQ(outcome_.result, IDOK);
    EXPECT_EQ(outcome_.number, -42);
    EXPECT_EQ(outcome_.name, TEXT("Zed"));
    EXPECT_EQ(outcome_.inits, 1);
    EXPECT_TRUE(device().MessageBoxes().empty());
    // InitInstance said FALSE: the program has ended, with ExitInstance's code.
    EXPECT_EQ(device().ExitCode(pid_), std::optional<DWORD>(0));
}

TEST_F(FrameworkDialogTest, CancelKeepsTheMembers) {
    Boot();
    StartNumbers();
    ASSERT_NE(dialog_, nullptr);
    device().Call([&] { SetWindowTextW(GetDlgItem(dialog_, kNumber), u"99"); });
    TapItem(IDCANCEL);
    EXPECT_EQ(outcome_.result, IDCANCEL);
    EXPECT_EQ(outcome_.number, 7);
}

TEST_F(FrameworkDialogTest, TextThatIsNotAWholeNumberIsRefusedWithTheFrameworksMessage) {
    struct Case {
        const char16_t* typed;
        bool accepted;
        int value;
    } cases[] = {
        {u"12", true, 12},          {u"+5", true, 5},          {u"-2147483648", true, INT_MIN},
        {u"12x", false, 0},         {u"x", false, 0},          {u"", false, 0},
        {u"1 2", false, 0},         {u"3.5", false, 0},        {u"2147483648", false, 0},
        {u"-", false, 0},           {u"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.typed));
        Boot();
        outcome_ = Outcome{};
        tmpl_ = TemplateBuilder{u"Numbers dialog", 120, 70};
        StartNumbers();
        ASSERT_NE(dialog_, nullptr);
        HWND edit = Item(kNumber);
        device().Call([&] { SetWindowTextW(edit, c.typed); });
        TapItem(IDOK);
        if (c.accepted) {
            EXPECT_EQ(outcome_.result, IDOK);
            EXPECT_EQ(outcome_.number, c.value);
            continue;
        }
        // The box is the framework's, captioned with the program's name; the
        // dialog stays and the field gets the focus with its text selected.
        auto boxes = device().MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, u"Please enter an integer.");
        EXPECT_EQ(boxes[0].caption, u"Numbers");
        EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(boxes[0].owner, dialog_);
        device().AnswerMessageBox(IDOK);
        device().RunUntilIdle();
        EXPECT_FALSE(outcome_.ran);
        EXPECT_TRUE(device().Eval([&] { return IsWindow(dialog_); }));
        EXPECT_EQ(reinterpret_cast<HWND>(Send(dialog_, kWhoHasFocus)), edit);
        auto selection = device().Eval([&] {
            DWORD start = 0, end = 0;
            SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            return std::pair<DWORD, DWORD>(start, end);
        });
        EXPECT_EQ(selection.first, 0u);
        EXPECT_EQ(selection.second, static_cast<DWORD>(std::u16string(c.typed).size()));
        // Mended, the same ok ends the dialog.
        device().Call([&] { SetWindowTextW(edit, u"8"); });
        TapItem(IDOK);
        EXPECT_EQ(outcome_.result, IDOK);
        EXPECT_EQ(outcome_.number, 8);
    }
}

}  // namespace
}  // namespace sim::testing
