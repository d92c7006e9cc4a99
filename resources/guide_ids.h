// Resource ids of the programme guide, its record menu and the timer dialogs. Included by
// resources/guide.rc and by the code (also by the platform-free guide model).
#pragma once

// Dialog templates and the record menu.
#define IDD_GUIDE 121
#define IDD_SET_TIMER 148
#define IDD_TIMERS 158
#define IDD_NEXT_RECORD_TIME 183
#define IDR_RECORD_MENU 151

// Guide (121).
#define IDC_GUIDE_TIME_HEADER 1061
#define IDC_GUIDE_CHANNELS 1062
#define IDC_GUIDE_PROGRAMMES 1063
#define IDC_GUIDE_DESCRIPTION 1064
#define IDC_GUIDE_DATE 1065

// Commands the guide dialog takes (the main window forwards them while the guide is open).
#define IDM_GUIDE_TUNE 1008
#define IDM_GUIDE_DOWN 1018
#define IDM_GUIDE_RIGHT 1019
#define IDM_GUIDE_LEFT 1020
#define IDM_GUIDE_UP 1046
#define IDM_GUIDE_PAGE_UP 1047
#define IDM_GUIDE_PAGE_DOWN 1049
#define IDM_GUIDE_DAY_FORWARD 1098
#define IDM_GUIDE_DAY_BACK 1099
#define IDM_GUIDE_STOP_SOURCE 40120

// Record menu (151).
#define IDM_RECORD_ONCE 40150
#define IDM_RECORD_DAILY 40193
#define IDM_RECORD_WEEKLY 40194
#define IDM_RECORD_WEEKDAYS 40198
#define IDM_RECORD_CUSTOM 40201

// Set Timer (148).
#define IDC_TIMER_NAME 1024
#define IDC_TIMER_FREQUENCY 1051
#define IDC_TIMER_START 1105
#define IDC_TIMER_DURATION 1106
#define IDC_TIMER_CHANNEL 1108
#define IDC_TIMER_SUNDAY 1133
#define IDC_TIMER_MONDAY 1134
#define IDC_TIMER_TUESDAY 1135
#define IDC_TIMER_WEDNESDAY 1136
#define IDC_TIMER_THURSDAY 1138
#define IDC_TIMER_FRIDAY 1139
#define IDC_TIMER_SATURDAY 1140
#define IDC_TIMER_SUNDAY_LABEL 1137
#define IDC_TIMER_MONDAY_LABEL 1141
#define IDC_TIMER_TUESDAY_LABEL 1142
#define IDC_TIMER_WEDNESDAY_LABEL 1143
#define IDC_TIMER_THURSDAY_LABEL 1144
#define IDC_TIMER_FRIDAY_LABEL 1145
#define IDC_TIMER_SATURDAY_LABEL 1146

// Timers list (158).
#define IDC_TIMERS_DELETE 121
#define IDC_TIMERS_EDIT 122
#define IDC_TIMERS_NEW 123
#define IDC_TIMERS_DELETE_ALL 124
#define IDC_TIMERS_LIST 1117

// Next Record Time (183).
#define IDC_NEXT_RECORD_LIST 1167
