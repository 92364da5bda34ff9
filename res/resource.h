// resource.h -- ids of the module's resources and of the controls in its dialog templates.
#pragma once

#define IDI_APP 100
#define IDB_LOGO 101

// STARTDLG
#define IDC_DESTINATION 101
#define IDC_BROWSE 102
#define IDC_TEXT 103
#define IDC_PROGRESS 104
#define IDC_START_LOGO 105

// LICENSEDLG
#define IDC_LICENSE_TEXT 101
#define IDC_LICENSE_LOGO 102

// REPLACEFILEDLG: the name, then the existing file's icon, size and time and the new file's
// (the two icons show the same picture), then the answers.
#define IDC_REPLACE_NAME 101
#define IDC_REPLACE_OLD_ICON 102
#define IDC_REPLACE_NEW_ICON 103
#define IDC_REPLACE_OLD_SIZE 104
#define IDC_REPLACE_NEW_SIZE 105
#define IDC_REPLACE_OLD_TIME 106
#define IDC_REPLACE_NEW_TIME 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YES_ALL 111
#define IDC_REPLACE_NO_ALL 112
#define IDC_REPLACE_CANCEL 113

// RENAMEDLG
#define IDC_RENAME_OLD 101
#define IDC_RENAME_NEW 102

// GETPASSWORD1
#define IDC_PASSWORD 101
#define IDC_PASSWORD_NAME 102
