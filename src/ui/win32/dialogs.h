// dialogs.h -- the start and licence dialogs and the support they load, as the Windows module's
// entry point and the dialogs themselves use them.
#pragma once

#include <windows.h>

#include <cstdint>

// The ids the dialog templates give their controls.
#include "resource.h"

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the start dialog (kept hidden until now at level 1) with its log not selected.
void RevealStartDialog(HWND dialog);
// The installation without the start dialog, for a run started silent (-s): its lines are held,
// and the dialog opens with them in Close mode only when they must be read.
void RunWithoutWindow();
// Its destination: what the script put into the destination box (its Path, a remembered
// destination, a temporary folder), else the -d folder, else the folder it was started in.
const char* HeadlessDestination();
// The start dialog in Close mode over the held lines, until it is closed.
constexpr LPARAM kReviewHeldLines = 1;
void ReviewHeldLines();
// Puts the held lines into the open start dialog's log.
void ReplayHeldLines();
// Starts this program again with administrator rights and the same choices; true when the
// elevated copy runs. The dialog, when there is one, owns the system's question.
bool RelaunchElevated(HWND dialog, const char* destination);
// Waits for the elevated copy, when one was started, and takes its exit code as the run's.
void WaitForElevatedCopy();
// A stopped run is ending: the start dialog is in Close mode, and its end finishes the run.
void EnterErrorCloseMode();

// -l, -t and --version: the listing, the test or the version instead of the installation, to
// standard output (or a message box when there is none). False when none of them was given.
bool RunReportingSwitches();

// The rich edit classes and the common controls, loaded from the system folder only.
void LoadControlLibraries();
void UnloadControlLibraries();

// The folder picker; path (1024 bytes) receives the chosen folder. False when none was chosen.
bool BrowseForFolder(HWND owner, const char* title, char* path);
// File-system completion for an edit field or the edit field inside a combo box.
void EnableAutoComplete(HWND window);
void EnableControl(HWND dialog, int id, bool enable);
// Puts the big icon and the logo into a dialog that is initialising; they are loaded on the
// first call and kept until ReleaseDialogImages.
void SetDialogImages(HWND dialog, int logoId);
void ReleaseDialogImages();

// The Windows front end of the run: the engine's questions through the prompt dialogs, its lines
// and progress in the start dialog. InstallWindowsFrontEnd makes the run use them, with the
// dialogs and resources of module.
void InstallWindowsFrontEnd(HINSTANCE module);
// The start dialog while it exists, else null (the FrontEnd's mainWindow).
void* StartDialogWindow();
// The start dialog with its images, text views and controls, until it ends.
void RunStartDialog();
void DialogAskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime);
bool DialogAskPassword(const char* memberName, char* buffer, int length);
bool InfoShowFileStatus(const char* name, bool skipped);
void InfoShowProgress(uint64_t done, uint64_t total);
void InfoPumpOneMessage();
void InfoAppendLine(bool isError, const char* text);
// An information line held to go into the window with the next ones (InfoFlushLines sends them).
void InfoHoldLine(const char* text);
void InfoFinishAfterFatalError();
void InfoFlushLines();
