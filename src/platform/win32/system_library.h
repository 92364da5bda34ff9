// system_library.h -- DLLs loaded from the system folder only, never from the folder the
// installer was started in, where a download may have left a planted copy.
#pragma once

#include <windows.h>

// Restricts the process's later loads by name to the system folder where the system knows how,
// and routes the delay-loaded imports (the shell, COM and common controls, loaded on their
// first call) through LoadSystemLibrary. Called first thing at start-up.
void RestrictDllSearch();

// Loads a system DLL by its file name from the system folder; null when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);

// The same, choosing as on a system without SetDefaultDllDirectories (whose loader knows no
// LOAD_LIBRARY_SEARCH_SYSTEM32) when asked: the DLL is named by its full path in the system
// folder. The tests take both ways on any system.
HMODULE LoadSystemLibrary(const char* name, bool searchFlagKnown);

// COM and OLE for this thread, started on the first need (the folder picker, a program started
// through the shell) rather than at start-up: a silent run seldom needs them, and starting them
// costs time. ReleaseOle ends what InitializeOleOnce started.
void InitializeOleOnce();
void ReleaseOle();
