// The calculator: key sequences and what the display then shows, typed on
// the keyboard and tapped on the keypad.
#include "apps_fixture.h"

namespace sim::testing {
namespace {

class CalculatorTest : public AppsTest {
protected:
    HWND StartCalculator() {
        device().Start(u"\\Windows\\calc.exe");
        device().RunUntilIdle();
        return device().FindWindow(u"ADVCALC");
    }
    std::string Display(HWND calc) { return Text(WindowText(Child(calc, u"Static"))); }
};

TEST_F(CalculatorTest, KeySequencesGiveTheRightResults) {
    struct Case {
        const char16_t* keys;  // \x1b is Esc
        const char* shown;
    } cases[] = {
        {u"12+7=", "19"},
        {u"7/2=", "3.5"},
        {u"2+3*4=", "20"},  // left to right, as a pocket calculator goes
        {u"5-8=", "-3"},
        {u"0.1+0.2=", "0.3"},
        {u"1/3=", "0.3333333333"},
        {u"2/3*3=", "2"},
        {u"10-2.5\r", "7.5"},
        {u"3+=", "6"},           // the shown number is the second operand
        {u"6+-2=", "4"},         // a second operation replaces the first
        {u"200+10%=", "220"},    // percent of the first number
        {u"50*10%=", "5"},
        {u"123\b\b", "1"},
        {u"9\b\b", "0"},
        {u"1..5+1=", "2.5"},     // one point only
        {u"007", "7"},
        {u"12+3\x1b", "0"},
        {u"1/0=", "Error"},
        {u"1/0=5", "Error"},     // only clear goes on from an error
        {u"1/0=\x1b" u"4", "4"},
        {u"999999999999*10=", "Error"},
        {u"9999999999999", "999999999999"},  // twelve digits at most
        {u"2=", "2"},
        {u"1.5*4=+1=", "7"},     // a result goes on into the next sum
        {u"5=3", "3"},           // a digit after a result starts anew
    };
    HWND calc = StartCalculator();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(Display(calc), "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.keys));
        Post(calc, WM_CHAR, 0x1B);
        for (const char16_t* k = c.keys; *k; ++k) Post(calc, WM_CHAR, *k);
        device().RunUntilIdle();
        EXPECT_EQ(Display(calc), c.shown);
    }
}

TEST_F(CalculatorTest, ThePenWorksTheKeypadAndTheKeyboardStillWorksAfter) {
    HWND calc = StartCalculator();
    for (const char16_t* label : {u"1", u"2", u"+", u"3", u"="}) {
        std::u16string name = label;
        HWND button = Child(calc, u"Button", &name);
        ASSERT_NE(button, nullptr) << Text(name);
        TapWindow(button);
    }
    EXPECT_EQ(Display(calc), "15");
    Look("calculator");
    device().Type(u"4");  // the keys go to the calculator, not the button last tapped
    device().RunUntilIdle();
    EXPECT_EQ(Display(calc), "4");
    std::u16string clear = u"C";
    TapWindow(Child(calc, u"Button", &clear));
    EXPECT_EQ(Display(calc), "0");
}

TEST_F(CalculatorTest, ASecondStartBringsTheRunningCalculatorForward) {
    HWND calc = StartCalculator();
    device().Type(u"42");
    device().Start(u"\\Windows\\notes.exe");
    device().RunUntilIdle();
    EXPECT_NE(device().Foreground(), calc);
    EXPECT_EQ(StartCalculator(), calc);
    EXPECT_EQ(device().Processes(u"calc.exe").size(), 1u);
    EXPECT_EQ(device().Foreground(), calc);
    EXPECT_EQ(Display(calc), "42");
}

}  // namespace
}  // namespace sim::testing
