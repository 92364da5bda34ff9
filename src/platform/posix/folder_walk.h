// folder_walk.h -- relative names walked one step at a time from the descriptor of the folder
// the run works in, never through a link, so that a folder swapped for a link at any moment
// cannot lead a change outside.
#pragma once

#include "platform/base.h"

// The folder that holds a name's last step. Every step of a relative name is opened from the
// base folder (the one SetCurrentDir entered last, held by its descriptor) with O_NOFOLLOW and
// O_DIRECTORY: a link or anything but a folder on the way fails the walk (ELOOP, ENOTDIR).
// An absolute name is taken as it is spelt from the root, the base folder not being involved.
// The folders reached are kept per thread for the next walk, which opens again only the steps
// whose names no longer lead to them.
class WalkedName {
  public:
    WalkedName(const char* name, const WideChar* wideName);
    ~WalkedName();
    WalkedName(const WalkedName&) = delete;
    WalkedName& operator=(const WalkedName&) = delete;

    bool ok;           // folder can be used
    int folder;        // for the *at calls
    const char* last;  // the last step; "." for a name with none

  private:
    char path_[kPathSize];
    bool owned_;  // folder is this walk's own, not one of the kept folders
    bool pins_;   // folder is one of the kept folders: they stay as they are until the end
};

// The descriptor relative names are walked from: the folder entered last, else the current
// directory (AT_FDCWD), which the process holds by its inode as well.
int BaseFolder();
