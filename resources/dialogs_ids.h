// Resource ids of the channel dialogs, the settings dialog with its page and the overscan
// dialog. Included by resources/dialogs.rc and by the code. Control ids are those of each
// template; ids the dialogs only need for layout lie in 25100 to 25199.
#pragma once

// Dialog templates.
#define IDD_CHANNELS 102
#define IDD_CHANNEL_PROPERTIES 116
#define IDD_OVERSCAN 153
#define IDD_SETTINGS 159
#define IDD_FILTERS_PAGE 161
#define IDD_EDIT_CHANNEL 174

// "Channels" (102).
#define IDC_SCAN_PHYSICAL 1009
#define IDC_SCAN_TREE 1019
#define IDC_SCAN_BUTTON 1070
#define IDC_SCAN_CLEAR 1071
#define IDC_SCAN_ADD_CHANNEL 1072
#define IDC_SCAN_SIGNAL 1073
#define IDC_SCAN_STATUS 1074
#define IDC_SCAN_SLOW 1078
#define IDC_SCAN_CHANNEL_MAP 1109
#define IDC_SCAN_MODULATION 1110
#define IDC_SCAN_ONE_CHANNEL 25100
#define IDC_SCAN_ADD_OUTSIDE 25101

// "Edit Channel" (174).
#define IDC_EDIT_NAME 1050
#define IDC_EDIT_VIDEO_PID 1126
#define IDC_EDIT_AUDIO_PID 1127
#define IDC_EDIT_PHYSICAL 1128
#define IDC_EDIT_MAJOR 1130
#define IDC_EDIT_MINOR 1131
#define IDC_EDIT_CHANNEL_MAP 1109
#define IDC_EDIT_MODULATION 1110

// "Channel Properties" (116).
#define IDC_PROP_ACCESS_CONTROLLED 1022
#define IDC_PROP_HIDDEN 1023
#define IDC_PROP_SERVICE_TYPE 1025
#define IDC_PROP_MODULATION_MODE 1026
#define IDC_PROP_EXTENDED_TEXT 1048
#define IDC_PROP_LEAP_SECONDS 1049
#define IDC_PROP_NAME 1050
#define IDC_PROP_VIRTUAL 1052
#define IDC_PROP_HIDE_GUIDE 1053
#define IDC_PROP_GUIDE_HOURS 1054
#define IDC_PROP_PHYSICAL 1055
#define IDC_PROP_MODULATION 1110
#define IDC_PROP_IGNORE_HIDE 25110
#define IDC_PROP_HIDE_GUIDE_CHECK 25111

// "Settings" (159) and its "DirectShow Filters" page (161).
#define IDC_SETTINGS_TABS 1066
#define IDC_FILTERS_VIDEO 1015
#define IDC_FILTERS_TUNER 1016
#define IDC_FILTERS_VIDEO_ALL 1017
#define IDC_FILTERS_RENDERER 1018
#define IDC_FILTERS_AUDIO 1019
#define IDC_FILTERS_AUDIO_ALL 1021

// "Overscan" (153): each edit with the up-down control that follows it.
#define IDC_OVERSCAN_TOP 1114
#define IDC_OVERSCAN_LEFT 1020
#define IDC_OVERSCAN_RIGHT 1019
#define IDC_OVERSCAN_BOTTOM 1021
#define IDC_OVERSCAN_TOP_SPIN 1110
#define IDC_OVERSCAN_LEFT_SPIN 1112
#define IDC_OVERSCAN_RIGHT_SPIN 1113
#define IDC_OVERSCAN_BOTTOM_SPIN 1111
