// dialog_localize.h -- the localization step every dialog procedure of the program runs first.
#pragma once

// Called at the top of a dialog procedure with the message it received. WM_SETFONT (sent while
// the dialog is created) mirrors the dialog when the interface is laid out right to left;
// WM_INITDIALOG translates the title and the control texts and scales the dialog by the
// factors the message block gives for dialogName. Other messages are left alone, and the
// procedure goes on with its own handling afterwards.
void LocalizeDialog(void* window, unsigned message, const char* dialogName);
