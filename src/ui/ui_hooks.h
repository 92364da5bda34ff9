// ui_hooks.h -- where the extraction engine meets the user interface. The Windows module
// answers through its dialogs and the information window; the console front end (the Linux
// program and the tests) answers from the run state and prints lines on standard error.
#pragma once

#include <cstdarg>
#include <cstdint>

// Replies of AskReplace.
constexpr char kReplyReplace = 'Y';
constexpr char kReplySkip = 'N';
constexpr char kReplyRenamed = 'R';
constexpr char kReplyCancel = 'C';

// An existing output file: what to do with it. nameBuffer (1024 bytes) holds the output name
// and receives the new one on a rename. newDosDateTime has the date in the high 16 bits.
void AskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime);
// A password for the member into buffer (at most length characters); true when non-empty.
bool AskPassword(const char* memberName, char* buffer, int length);
// The engine's password hook: 0 when buffer (room for 128 characters and the terminator)
// holds a non-empty password, -2 otherwise.
int PasswordCallback(char* buffer);
// "Extracting %s" or "Skipping %s", then one pumped message; false once the run is cancelled.
bool ShowFileStatus(const char* name, bool skipped);
void ShowProgress(uint64_t done, uint64_t total);
void PumpOneMessage();
// One line of the information window.
void AppendLine(bool isError, const char* text);
// Formats (at most 1023 characters) and appends an error line, counting it as shown; an empty
// format does nothing at all.
void AddErrorLine(const char* format, ...);
void AddErrorLineV(const char* format, va_list args);
void AddInfoLine(const char* format, ...);
// The finishing step of the error exits: keep the dialog until the user closes it.
void FinishAfterFatalError();
// Overwrites the password prompt's own buffer of the typed text with zeros (at shutdown).
void ClearTypedPassword();

// The percentage ShowProgress puts on the bar.
uint32_t ProgressPercent(uint64_t done, uint64_t total);
