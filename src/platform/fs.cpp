// fs.cpp -- attribute tests, directory and path creation, and the directory search loop over
// the backend's search steps.
#include "platform/fs.h"

#include "platform/codepage.h"
#include "platform/file_backend.h"
#include "platform/path.h"
#include "platform/strings.h"

bool FileExists(const char* name, const WideChar* wideName) {
    return GetAttributes(name, wideName) != kInvalidAttributes;
}

bool ClearAttributes(const char* name, const WideChar* wideName) {
    return SetAttributes(name, wideName, 0);
}

bool IsDirectoryAttributes(uint32_t attributes) {
    return attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0;
}

bool HasNoProtection(uint32_t attributes) {
    return (attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) == 0;
}

int CreateDir(const char* name, const WideChar* wideName, bool setAttributes, uint32_t attributes) {
    if (SysCreateDirectory(name, wideName)) {
        if (setAttributes) SetAttributes(name, wideName, attributes);
        return 0;
    }
    RecordSystemFailure("mkdir", name);
    uint32_t error = LastSystemError();
    return error == kErrorFileNotFound || error == kErrorPathNotFound ? 2 : 1;
}

namespace {

// Walks a UTF-16 name; the narrow twin of each prefix is the narrow name cut after as many
// characters as the prefix has units, as long as the narrow name reaches that far.
bool CreateWidePrefixes(const char* name, const WideChar* wideName) {
    bool allMade = true;
    const char* narrow = name;
    const char* narrowAt = narrow;
    bool narrowEnded = false;
    WideChar widePrefix[kPathSize];
    char narrowPrefix[kPathSize];
    for (int i = 0; i < kPathSize && wideName[i] != 0; ++i) {
        if (wideName[i] == u'\\') {
            WideCopyN(widePrefix, wideName, static_cast<size_t>(i));
            widePrefix[i] = 0;
            size_t narrowLength = static_cast<size_t>(narrowAt - narrow);
            if (narrowEnded || narrowLength >= static_cast<size_t>(kPathSize)) {
                if (!AnsiFromWide(widePrefix, narrowPrefix, kPathSize)) narrowPrefix[0] = 0;
            } else {
                CopyBytes(narrowPrefix, narrow, narrowLength);
                narrowPrefix[narrowLength] = 0;
            }
            if (CreateDir(narrowPrefix, widePrefix, true, 0) != 0) allMade = false;
        }
        if (!narrowEnded) {
            if (*narrowAt == 0)
                narrowEnded = true;
            else
                narrowAt = NextChar(gLeadByteTable, narrowAt);
        }
    }
    return allMade;
}

bool CreateNarrowPrefixes(const char* name) {
    bool allMade = true;
    char prefix[kPathSize];
    const char* at = name;
    while (*at != 0 && at - name < kPathSize) {
        if (*at == '\\') {
            size_t length = static_cast<size_t>(at - name);
            CopyBytes(prefix, name, length);
            prefix[length] = 0;
            if (CreateDir(prefix, nullptr, true, 0) != 0) allMade = false;
        }
        at = gLeadByteTable.multiByte ? NextChar(gLeadByteTable, at) : at + 1;
    }
    return allMade;
}

}  // namespace

bool CreatePath(const char* name, const WideChar* wideName, bool onlyParents) {
    if (name == nullptr) name = "";
    // Every prefix ending at a backslash is tried, also "", "C:" and the server and share of
    // a network path; those attempts fail, so the result is false for almost every real path.
    bool allMade = wideName != nullptr && wideName[0] != 0 ? CreateWidePrefixes(name, wideName)
                                                           : CreateNarrowPrefixes(name);
    if (!onlyParents) {
        const char* last = LastCharacter(name);
        if (*last != '\\' && *last != '/' && CreateDir(name, wideName, true, 0) != 0)
            allMade = false;
    }
    return allMade;
}

FileSearch::FileSearch() : first(true), findHandle(-1) {
    mask[0] = 0;
    wideMask[0] = 0;
}

FileSearch::~FileSearch() {
    if (findHandle != -1) SysCloseSearch(findHandle);
}

void FileSearch::SetMask(const char* newMask) {
    CopyTextBounded(mask, newMask, kPathSize);
    if (!WideFromAnsi(mask, wideMask, kPathSize)) wideMask[0] = 0;
    first = true;
}

namespace {

// The parts of a search step that are the same on every system: sizes and times in their
// other forms, and no wide name for a plain name.
bool SearchStep(const char* mask, const WideChar* wideMask, intptr_t* handle, FoundFile& found) {
    if (!SysSearchStep(mask, wideMask, handle, found)) return false;
    TimeFromSystem(found.modifiedTime, found.rawModified);
    TimeFromSystem(found.creationTime, found.rawCreated);
    TimeFromSystem(found.accessTime, found.rawAccessed);
    found.dosDateTime = TimeToDos(found.modifiedTime);
    // Later operations on a plain name then take the narrow calls.
    bool plain =
        OsMajorVersion() != 0 ? IsPlainAsciiWide(found.wideName) : IsPlainAscii(found.name);
    if (plain) found.wideName[0] = 0;
    return true;
}

}  // namespace

bool FileSearch::Next(FoundFile& found) {
    for (;;) {
        found.searchError = false;
        if (mask[0] == 0) return false;
        // The first step starts a new search; a handle left from an earlier mask goes first.
        if (first && findHandle != -1) {
            SysCloseSearch(findHandle);
            findHandle = -1;
        }
        if (!SearchStep(mask, wideMask, &findHandle, found)) return false;
        found.isDirectory = IsDirectoryAttributes(found.attributes);
        first = false;
        const char* namePart = NamePart(found.name);
        if (TextEquals(namePart, ".") != 0 && TextEquals(namePart, "..") != 0) return true;
    }
}

bool FindFile(const char* name, const WideChar* wideName, FoundFile& found) {
    found.searchError = false;
    if (HasWildcards(name, wideName)) return false;
    intptr_t handle = -1;
    bool foundIt = SearchStep(name != nullptr ? name : "", WideOrEmpty(wideName), &handle, found);
    if (handle != -1) SysCloseSearch(handle);
    if (!foundIt) return false;
    found.isDirectory = IsDirectoryAttributes(found.attributes);
    return true;
}

namespace {

// Removes what is below name and then name itself; root is the folder the removal started at.
bool RemoveTreeBelow(const char* name, const WideChar* wideName, const char* root,
                     const RemovalNotes* notes) {
    char mask[kPathSize];
    CopyTextBounded(mask, name, kPathSize);
    AddTrailingSeparator(mask);
    size_t used = TextLength(mask);
    if (used + 2 >= static_cast<size_t>(kPathSize)) return false;
    CopyTextBounded(mask + used, "*", kPathSize - used);
    WideChar wideMask[kPathSize];
    wideMask[0] = 0;
    if (wideName != nullptr && wideName[0] != 0) {
        size_t wideUsed = WideLength(wideName);
        if (wideUsed + 3 >= static_cast<size_t>(kPathSize)) return false;
        WideCopy(wideMask, wideName);
        if (wideMask[wideUsed - 1] != u'\\') wideMask[wideUsed++] = u'\\';
        wideMask[wideUsed++] = u'*';
        wideMask[wideUsed] = 0;
    }
    // A read-only folder keeps what is in it (POSIX) or itself (Windows): its protection goes
    // first.
    ClearAttributes(name, wideName);
    bool all = true;
    FileSearch search;
    search.SetMask(mask);
    if (wideMask[0] != 0) WideCopy(search.wideMask, wideMask);
    FoundFile found;
    while (search.Next(found)) {
        const WideChar* wide = found.wideName[0] != 0 ? found.wideName : nullptr;
        // A link, or an entry that leads out of the tree some other way, goes as the entry it
        // is or stays: removing it by the ordinary calls could reach what it leads to.
        if ((found.attributes & kAttrReparsePoint) != 0 ||
            !StaysInsideFolder(found.name, wide, root)) {
            if (!RemoveLinkEntry(found.name, wide, found.isDirectory)) all = false;
            continue;
        }
        if (found.isDirectory) {
            if (!RemoveTreeBelow(found.name, wide, root, notes)) all = false;
            continue;
        }
        if (!HasNoProtection(found.attributes)) {
            // Its protection is shared with the file's other names: it stays.
            if (HasOtherLinks(found.name, wide)) {
                all = false;
                if (notes != nullptr && notes->keptShared != nullptr)
                    notes->keptShared(notes->context, found.name);
                continue;
            }
            ClearAttributes(found.name, wide);
        }
        if (!DeleteFileByName(found.name, wide)) {
            all = false;
            if (notes != nullptr && notes->cannotDelete != nullptr)
                notes->cannotDelete(notes->context, found.name, false);
        }
    }
    if (!SysRemoveDirectory(name, wideName)) {
        all = false;
        if (notes != nullptr && notes->cannotDelete != nullptr)
            notes->cannotDelete(notes->context, name, true);
    }
    return all;
}

}  // namespace

bool RemoveTreeNoFollow(const char* name, const WideChar* wideName, const RemovalNotes* notes) {
    char root[kPathSize];
    FullPathName(name, root);
    return RemoveTreeBelow(name, wideName, root, notes);
}

bool NewFileStaysInside(const char* name, const WideChar* wideName) {
    if (!SysIsPlainRelativeName(name, wideName)) return false;
    char folder[kPathSize];
    CopyTextBounded(folder, name, kPathSize);
    RemoveNamePart(folder);
    WideChar wideFolder[kPathSize];
    wideFolder[0] = 0;
    if (wideName != nullptr && wideName[0] != 0) {
        WideCopyN(wideFolder, wideName, kPathSize - 1);
        wideFolder[kPathSize - 1] = 0;
        WideChar* last = NamePartWide(wideFolder);
        if (last > wideFolder) --last;
        *last = 0;
    }
    // A name in the current directory itself has no folder to check.
    if (folder[0] == 0 && wideFolder[0] == 0) return true;
    return StaysInsideCurrentDir(folder, wideFolder[0] != 0 ? wideFolder : nullptr);
}
