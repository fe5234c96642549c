// Resource ids of the framework's sample sheet.
#pragma once

#define IDD_NUMBERS 101
#define IDD_CHOICES 102

#define IDC_COUNT 1001
#define IDC_REFUSE_LEAVE 1002
#define IDC_DOUBLE 1003
#define IDC_CHOICE 1101
#define IDC_REFUSE_APPLY 1102
#define IDC_NAME 1103
#define IDC_SPIN 1104
#define IDC_STEPS 1105

#define IDS_SHEET 1
#define IDS_NOT_A_NUMBER 0xF110
