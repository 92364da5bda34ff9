// message_source.h -- where the message texts and the module's own layout come from on each
// system: the Windows module's string table and resources, the Linux program's built-in list.
#pragma once

// The built-in text of the id into buffer (size bytes); empty when the id has none.
void LoadMessageText(int id, char* buffer, int size);
// The module carries an empty dialog resource named RTL: every dialog is laid out right to
// left whatever the message block says.
bool ModuleForcesRightToLeft();
// The file that holds the message block: the module's folder plus name when name carries no
// separator, else name itself. path has kPathSize bytes.
void BlockFilePath(const char* moduleName, char* path);
