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
