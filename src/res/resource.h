// Resource ids of the window program, by kind: dialogs, strings, icons, controls and
// commands. Shared by the resource script and the code.
#pragma once

#define IDD_ABOUT_DIALOG 100
#define IDS_ABOUT_ITEM 101
#define IDD_MAIN_DIALOG 102
#define IDI_APP_ICON 128

// Controls without an id of their own.
#define IDC_STATIC (-1)

#define IDC_FILE_LIST 1000
#define IDC_ADD_FILES 1001
#define IDC_ADD_FOLDER 1002
#define IDC_SAVE 1003
#define IDC_DELETE_SELECTED 1004
#define IDC_UPDATE_URL 1005
#define IDC_DEBUG_TEST 1010

// The about item of the main window's system menu. System commands of our own must leave
// the low four bits clear, which the system uses.
#define IDM_ABOUT 0x0010
