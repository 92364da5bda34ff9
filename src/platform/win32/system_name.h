// system_name.h -- the name a file or folder call of the Windows backend hands the system: the
// plain name while its full path is short enough for every call, and past that the full path in
// the form that lifts the limit.
#pragma once

#include <cstddef>

#include "platform/base.h"

// The longest full path every plain call takes: folder creation's limit (MAX_PATH less room
// for an 8.3 name and the terminator). The other calls take 259; one bound serves them all.
constexpr size_t kPlainPathLimit = 247;

// Room for the full path of any name a 1024-unit buffer holds, with the longest prefix.
constexpr size_t kSystemNameSize = kPathSize + 8;

// Writes into out (outSize units) the long form of full, a full, normalised path with
// backslashes and no "." or ".." steps: "\\?\" before a drive path, "\\?\UNC\" in place of the
// two backslashes of a share. False, with out untouched, when full is to be handed as it is: no
// longer than kPlainPathLimit, already in one of the system's own namespaces ("\\?\", "\\.\"),
// not a drive or share path, or too long for out.
bool FormLongPath(const wchar_t* full, wchar_t* out, size_t outSize);

// The name for one call, given as a file layer gives it: the wide call's name (null when the
// narrow call with the narrow name is the one to make). A name is made full, which resolves
// "." and ".." steps and slashes as the plain call would, and only that full path's length
// decides whether the long form is handed.
class SystemName {
  public:
    SystemName(const char* name, const WideChar* wideName);
    explicit SystemName(const wchar_t* wideName);
    SystemName(const SystemName&) = delete;
    SystemName& operator=(const SystemName&) = delete;

    const wchar_t* wide() const { return wide_; }

  private:
    // Whether the long form was made.
    bool Form(const wchar_t* given);

    const wchar_t* wide_;
    wchar_t buffer_[kSystemNameSize];
};
