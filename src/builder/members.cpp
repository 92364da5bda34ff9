// members.cpp -- walks the sources for the archive's members: folders recursively, links kept
// as links where asked and they stay inside, else followed (a loop back to an enclosing folder
// is refused), excludes applied, names checked.
#include "builder/members.h"

#include <dirent.h>
#include <fnmatch.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <limits>
#include <unordered_map>
#include <utility>

#include "builder/bytes.h"

namespace {

// Turns a CollectRequest into a list of Member records sorted by name, with no name in it twice.
// CollectMembers makes one Walk per call, which carries the request and the caller's output
// objects through AddFolder and AddEntry; these two call each other down the tree, and AddFolder
// hands kept links to AddLink. A false from any of them means that the error text is set and the
// whole collection stops, with the list half filled. After the walk come the prefix folders, then
// the sort, on which the search for duplicates relies, then the checks for Windows names.
// LeaveOutBareFolders is a separate pass over a list of members, and the name tests need no state
// of the walk.
struct Walk {
    const CollectRequest& request;
    std::vector<Member>* members;
    std::vector<std::string>* warnings;
    std::string* error;
    // The folders on the current path, by device and inode: a link back to one of them would
    // never end.
    std::vector<std::pair<dev_t, ino_t>> open;
    // Links that lead to nothing, left out: counted, and the first named.
    size_t danglingLinks = 0;
    std::string firstDangling;
};

// Compares spelling only, so a skip path matches when it is written just as AddFolder builds a
// child's path: the source, "/", then each name.
bool IsSkipped(const Walk& walk, const std::string& path) {
    for (const std::string& skip : walk.request.skipPaths) {
        if (path == skip) return true;
    }
    return false;
}

// Only ever lowers a time: with latestTime 1000, 1500 becomes 1000 and 900 stays 900.
int64_t Clamp(const Walk& walk, int64_t modified) {
    if (walk.request.clampTimes && modified > walk.request.latestTime)
        return walk.request.latestTime;
    return modified;
}

// The target of the link at path, as written; false when it cannot be read.
bool ReadLinkTarget(const std::string& path, std::string* target) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlink(path.c_str(), &buffer[0], buffer.size());
        if (n < 0) return false;
        // readlink cuts a long target short without saying so, so a count that fills the buffer
        // may be a cut one. Only a smaller count is taken as whole; otherwise the buffer doubles
        // (256, 512, ...) and the link is read again.
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            *target = buffer;
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// own must come from lstat, so that the time is the link's and not that of what it leads to. The
// size is the target's length in bytes, since the target text is the member's data.
bool AddLink(Walk& walk, const std::string& path, const std::string& relative,
             const std::string& target, const struct stat& own) {
    if (!IsValidUtf8(relative) || !IsValidUtf8(target)) {
        *walk.error = path + ": the name or the link's target is not UTF-8";
        return false;
    }
    Member member;
    member.name = walk.request.prefix + relative;
    member.source = path;
    member.isLink = true;
    member.linkTarget = target;
    member.size = target.size();
    member.modified = Clamp(walk, own.st_mtime);
    member.mode = S_IFLNK | 0777;
    walk.members->push_back(member);
    return true;
}

// Declared ahead because AddFolder and AddEntry call each other.
bool AddEntry(Walk& walk, const std::string& path, const std::string& relative,
              const struct stat& info);

// Records the folder, reads all its names, closes it, and only then descends, so no directory
// stays open during the recursion. info must describe the folder itself and not a link to it, as
// the loop check compares its device and inode.
bool AddFolder(Walk& walk, const std::string& path, const std::string& relative,
               const struct stat& info) {
    for (const auto& folder : walk.open) {
        if (folder.first == info.st_dev && folder.second == info.st_ino) {
            *walk.error = path + ": a link leads back to a folder that contains it";
            return false;
        }
    }
    // A source folder has an empty relative name and gets no member of its own; only what lies
    // below it is listed.
    if (!relative.empty()) {
        Member member;
        member.name = walk.request.prefix + relative + "/";
        member.source = path;
        member.isFolder = true;
        member.modified = Clamp(walk, info.st_mtime);
        // Only the nine permission bits are kept; setuid, setgid and sticky bits are dropped.
        member.mode = S_IFDIR | (info.st_mode & 0777);
        walk.members->push_back(member);
    }
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        *walk.error = SystemError(path);
        return false;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        names.push_back(entry->d_name);
    }
    // Taken before closedir, which may change errno.
    bool readFailed = errno != 0;
    closedir(dir);
    if (readFailed) {
        *walk.error = SystemError(path);
        return false;
    }
    // readdir gives names in no fixed order. Sorting them makes the order of warnings, the link
    // named as the first dangling one and the error that stops the walk the same on each run.
    std::sort(names.begin(), names.end());
    // Pushed after the loop check, or the folder would match itself. It is popped once its
    // children are done, so two links side by side to one folder are no loop. The early returns
    // skip the pop, which does no harm because they end the whole walk.
    walk.open.emplace_back(info.st_dev, info.st_ino);
    for (const std::string& name : names) {
        std::string childPath = path + "/" + name;
        std::string childRelative = relative.empty() ? name : relative + "/" + name;
        if (IsSkipped(walk, childPath)) continue;
        // own describes the link itself; led is filled only to learn whether the link leads to
        // something.
        struct stat own, led;
        std::string target;
        // Only a link to something: the installer would not make a link that leads nowhere.
        if (walk.request.keepLinks && lstat(childPath.c_str(), &own) == 0 && S_ISLNK(own.st_mode) &&
            ReadLinkTarget(childPath, &target) && LinkStaysInside(childRelative, target) &&
            stat(childPath.c_str(), &led) == 0) {
            // A kept link is matched without a final "/" even when it leads to a folder, because
            // it is stored as a link and not as a folder.
            if (IsExcluded(childRelative, walk.request.excludes)) continue;
            if (!AddLink(walk, childPath, childRelative, target, own)) return false;
            continue;
        }
        struct stat child;
        // stat follows links, so a link that was not kept above is taken as the file or folder it
        // leads to.
        if (stat(childPath.c_str(), &child) != 0) {
            // A link to nothing is left out, as zip does; anything else stops.
            struct stat link;
            // ENOENT alone could also mean that the entry vanished after it was listed; lstat
            // confirms that a link is still there and that only its target is missing.
            if (errno == ENOENT && lstat(childPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                if (walk.danglingLinks++ == 0) walk.firstDangling = childPath;
                continue;
            }
            *walk.error = SystemError(childPath);
            return false;
        }
        // The final "/" lets a glob such as "out/" match folders alone. An excluded folder is
        // never entered, so everything below it goes too.
        std::string matchName = childRelative + (S_ISDIR(child.st_mode) ? "/" : "");
        if (IsExcluded(matchName, walk.request.excludes)) continue;
        if (!AddEntry(walk, childPath, childRelative, child)) return false;
    }
    walk.open.pop_back();
    return true;
}

bool AddEntry(Walk& walk, const std::string& path, const std::string& relative,
              const struct stat& info) {
    if (!IsValidUtf8(relative)) {
        *walk.error = path + ": the name is not UTF-8";
        return false;
    }
    if (S_ISDIR(info.st_mode)) return AddFolder(walk, path, relative, info);
    // Sockets, pipes and devices cost a warning but return true, so the walk goes on.
    if (!S_ISREG(info.st_mode)) {
        walk.warnings->push_back(path + ": not a file or folder, left out");
        return true;
    }
    Member member;
    member.name = walk.request.prefix + relative;
    member.source = path;
    member.size = static_cast<uint64_t>(info.st_size);
    member.modified = Clamp(walk, info.st_mtime);
    member.mode = S_IFREG | (info.st_mode & 0777);
    walk.members->push_back(member);
    return true;
}

// The last part of a path, without the separators that end it.
std::string BaseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The loop above stops at one character, so "/" is not emptied there: "a/b//" gives "b", and a
    // path without a slash comes back whole.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names that only case tells apart land on one file where names ignore case, and all but one
// of them would be lost: each such pair is named. Two folders that differ in case merge into
// one, which loses nothing.
bool NoNamesDifferInCaseOnly(const std::vector<Member>& members, std::string* error) {
    // Sorts the folded names with their indexes, so that names with one key become neighbours.
    // Exact duplicates must be gone by now, or they would be reported as pairs too.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        std::string name = members[i].name;
        // Without its final "/" a folder "Docs/" gets the same key as a file "docs", and that
        // clash is reported.
        if (!name.empty() && name.back() == '/') name.pop_back();
        keys.emplace_back(CaseFoldKey(name), i);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> pairs;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Member& a = members[keys[i - 1].second];
        const Member& b = members[keys[i].second];
        // Only neighbours are compared, so three files with one key make two pairs.
        if (keys[i - 1].first != keys[i].first || (a.isFolder && b.isFolder)) continue;
        pairs.push_back("\"" + a.name + "\" and \"" + b.name + "\"");
    }
    if (pairs.empty()) return true;
    *error = std::to_string(pairs.size()) + (pairs.size() == 1 ? " pair" : " pairs") +
             " of names that differ only in case, which Windows takes for one file:";
    for (size_t i = 0; i < pairs.size() && i < 20; ++i) *error += "\n  " + pairs[i];
    if (pairs.size() > 20) *error += "\n  and " + std::to_string(pairs.size() - 20) + " more";
    *error += "\nrename one of each pair, or leave it out with --exclude";
    return false;
}

}  // namespace

// Works on the text alone and never looks at the disk. On false AddFolder does not drop the link
// but follows it.
bool LinkStaysInside(const std::string& relative, const std::string& target) {
    if (target.empty() || target[0] == '/') return false;
    // The depth below the source folder: the link's own folder, then each step of the target.
    int depth = static_cast<int>(std::count(relative.begin(), relative.end(), '/'));
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        std::string step = target.substr(start, end - start);
        if (step == "..") {
            // Tested at each step and not at the end, so a target that climbs out and comes back
            // in is refused as well.
            if (--depth < 0) return false;
        } else if (!step.empty() && step != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

// Works in two passes: the first finds the newest time directly inside each folder, the second
// closes the gaps in place and keeps the order. A folder is dropped only if it has a direct
// member; that member is kept or is a dropped folder in its turn, so some kept member below still
// implies the folder.
size_t LeaveOutBareFolders(std::vector<Member>* members) {
    // The folders by name, and for each the newest time of the members directly inside it.
    std::unordered_map<std::string, size_t> folders;
    for (size_t i = 0; i < members->size(); ++i) {
        if ((*members)[i].isFolder) folders.emplace((*members)[i].name, i);
    }
    // Marks a folder with nothing directly inside; such a folder keeps its entry, since no other
    // member would make it.
    constexpr int64_t kNothing = std::numeric_limits<int64_t>::min();
    std::vector<int64_t> newestInside(members->size(), kNothing);
    for (const Member& m : *members) {
        // end leaves out a folder's own final "/", so the search finds the slash before the last
        // part: "a/b/" has end 3 and slash 1, which gives the parent "a/". A top-level "a/" finds
        // none and is passed over.
        size_t end = m.name.size() - (m.isFolder ? 1 : 0);
        size_t slash = m.name.rfind('/', end == 0 ? 0 : end - 1);
        if (slash == std::string::npos || slash >= end) continue;
        auto parent = folders.find(m.name.substr(0, slash + 1));
        if (parent == folders.end()) continue;
        newestInside[parent->second] = std::max(newestInside[parent->second], m.modified);
    }
    constexpr uint32_t kMadeMode = S_IFDIR | 0755;
    constexpr int64_t kTimeResolution = 2;
    size_t kept = 0;
    for (size_t i = 0; i < members->size(); ++i) {
        const Member& m = (*members)[i];
        // If the newest member inside has time 100, a folder time of 98 or later counts as bare,
        // while 97 keeps the entry.
        bool bare = m.isFolder && newestInside[i] != kNothing && m.mode == kMadeMode &&
                    m.modified + kTimeResolution >= newestInside[i];
        if (bare) continue;
        // The test avoids moving a member onto itself, which could lose its strings.
        if (kept != i) (*members)[kept] = std::move((*members)[i]);
        ++kept;
    }
    size_t leftOut = members->size() - kept;
    members->resize(kept);
    return leftOut;
}

bool IsExcluded(const std::string& name, const std::vector<std::string>& excludes) {
    for (const std::string& glob : excludes) {
        if (glob.find('/') != std::string::npos) {
            std::string bare = name;
            // A glob "src/out" thus takes the folder "src/out/" too, while "src/out/" takes only
            // the folder and not a file of that name.
            if (!bare.empty() && bare.back() == '/' && (glob.empty() || glob.back() != '/'))
                bare.pop_back();
            if (fnmatch(glob.c_str(), bare.c_str(), 0) == 0) return true;
            continue;
        }
        size_t start = 0;
        // Each part is tried alone, so "*.o" takes "src/x.o" by its second part, and "src" takes
        // everything below any folder named src.
        while (start < name.size()) {
            size_t end = name.find('/', start);
            if (end == std::string::npos) end = name.size();
            if (end > start &&
                fnmatch(glob.c_str(), name.substr(start, end - start).c_str(), 0) == 0)
                return true;
            start = end + 1;
        }
    }
    return false;
}

bool CollectMembers(const CollectRequest& request, std::vector<Member>* members,
                    std::vector<std::string>* warnings, std::string* error) {
    Walk walk{request, members, warnings, error, {}, 0, {}};
    // Only members is emptied; warnings are added to whatever the caller's list already holds.
    members->clear();
    for (const std::string& source : request.sources) {
        struct stat info;
        // stat follows links, so a source that is itself a link is always followed, whatever
        // keepLinks says.
        if (stat(source.c_str(), &info) != 0) {
            *error = SystemError(source);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!AddFolder(walk, source, "", info)) return false;
        } else {
            std::string name = BaseName(source);
            // Excludes are tested here against a file's own name; a source folder is not tested,
            // only what it contains.
            if (IsExcluded(name, request.excludes)) continue;
            if (!AddEntry(walk, source, name, info)) return false;
        }
    }
    if (walk.danglingLinks == 1) {
        warnings->push_back(walk.firstDangling + ": a link to nothing, left out");
    } else if (walk.danglingLinks > 1) {
        warnings->push_back(std::to_string(walk.danglingLinks) +
                            " links to nothing, left out (the first: " + walk.firstDangling + ")");
    }
    // The prefix's own folders come first, as zip -r lists a folder before its contents.
    if (!request.prefix.empty() && !members->empty()) {
        // Found before any prefix folder is added. Starting from 0 means the result is never
        // before 1970.
        int64_t newest = 0;
        for (const Member& m : *members) newest = std::max(newest, m.modified);
        size_t slash = 0;
        while ((slash = request.prefix.find('/', slash)) != std::string::npos) {
            Member folder;
            // The increment both takes the slash into the name and moves the search past it:
            // "app/v1/" gives "app/" and then "app/v1/". Text after the last slash makes no folder
            // and merely begins each member's name.
            folder.name = request.prefix.substr(0, ++slash);
            folder.isFolder = true;
            folder.mode = S_IFDIR | 0755;
            // The newest time of what it holds, as a folder's time goes when files are added.
            folder.modified = newest;
            members->push_back(folder);
        }
    }
    // Brings equal names together for the two steps below, and puts a folder before its contents,
    // since "a/" is a prefix of "a/b".
    std::sort(members->begin(), members->end(),
              [](const Member& a, const Member& b) { return a.name < b.name; });
    for (size_t i = 1; i < members->size(); ++i) {
        const Member& a = (*members)[i - 1];
        const Member& b = (*members)[i];
        if (a.name != b.name) continue;
        // Two folders of one name merge; a file or a link that shares its name with another member
        // is refused.
        if (a.isFolder && b.isFolder) continue;
        *error = "\"" + b.name + "\" comes from two sources: " + a.source + " and " + b.source;
        return false;
    }
    // Two sources may hold the same folder: it is kept once.
    members->erase(std::unique(members->begin(), members->end(),
                               [](const Member& a, const Member& b) { return a.name == b.name; }),
                   members->end());
    if (request.windowsNames) {
        for (const Member& m : *members) {
            std::string problem = WindowsNameProblem(m.name);
            if (!problem.empty()) warnings->push_back("\"" + m.name + "\": " + problem);
        }
    }
    // Runs last because it needs the list without duplicates.
    return !request.namesIgnoreCase || NoNamesDifferInCaseOnly(*members, error);
}

// Goes through the name part by part and returns the first problem found, so a name with several
// gets one message.
std::string WindowsNameProblem(const std::string& name) {
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string step = name.substr(start, end - start);
        start = end + 1;
        if (step.empty()) continue;
        for (unsigned char c : step) {
            // The test for control characters must come first: strchr also finds the closing zero
            // of its string, so a zero byte would match there.
            if (c < 0x20 || strchr("<>:\"|?*\\", c) != nullptr)
                return "Windows refuses the character '" +
                       (c < 0x20 ? "\\x" + std::to_string(c)
                                 : std::string(1, static_cast<char>(c))) +
                       "' in a name";
        }
        if (step.back() == '.' || step.back() == ' ')
            return "\"" + step + "\" ends in a " + (step.back() == '.' ? "dot" : "blank") +
                   ", which Windows drops";
        // A device name is one with or without an extension: "NUL", "nul.txt", "COM1.log".
        std::string stem = step.substr(0, step.find('.'));
        while (!stem.empty() && stem.back() == ' ') stem.pop_back();
        for (char& c : stem) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // Only the digits 1 to 9 count: "com1.log" has the stem "COM1" and is a device, while
        // "COM10" has five characters and passes.
        bool device = (stem.size() == 4 &&
                       (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                       stem[3] >= '1' && stem[3] <= '9');
        for (const char* d : kDevices) device = device || stem == d;
        if (device) return "\"" + step + "\" names the device " + stem + " on Windows";
    }
    return "";
}

// Decodes each character, folds it and encodes it again. The name must already be valid UTF-8, as
// the decoding here checks nothing but the end of the text.
std::string CaseFoldKey(const std::string& name) {
    // Made once and kept for the life of the process. A fixed locale keeps the keys independent of
    // the user's settings; if it cannot be made, only ASCII letters are folded.
    static const locale_t kUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string key;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const unsigned char* end = p + name.size();
    while (p < end) {
        uint32_t c = *p;
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // Strips the length marks from the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // further bytes. For C3 A9 this leaves 3, and the next line makes 0xE9 of it.
        if (extra > 0) c &= 0x3Fu >> extra;
        for (int i = 1; i <= extra && p + i < end; ++i) c = (c << 6) | (p[i] & 0x3Fu);
        p += extra + 1;
        if (kUtf8 != static_cast<locale_t>(0) && c != 0x130 && c != 0x131) {
            // Going through upper case first is what joins letters that share one capital: "ς"
            // becomes "Σ" and then "σ", where lower case alone would leave it as it is.
            c = static_cast<uint32_t>(towlower_l(towupper_l(static_cast<wint_t>(c), kUtf8), kUtf8));
        } else if (c < 0x80) {
            c = static_cast<uint32_t>(tolower(static_cast<int>(c)));
        }
        AppendUtf8(key, c);
    }
    return key;
}

bool ReadSourceDateEpoch(bool* present, int64_t* value, std::string* error) {
    const char* text = getenv("SOURCE_DATE_EPOCH");
    *present = text != nullptr && text[0] != 0;
    // Unset and empty both count as absent: true is returned and *value is left untouched.
    if (!*present) return true;
    char* end = nullptr;
    errno = 0;
    long long seconds = strtoll(text, &end, 10);
    // strtoll reports overflow only through errno, hence the reset above. A rest such as the "x"
    // in "12x" is refused, and so is a negative number.
    if (errno != 0 || *end != 0 || seconds < 0) {
        *error = std::string("SOURCE_DATE_EPOCH=") + text + " is not a number of seconds";
        return false;
    }
    *value = seconds;
    return true;
}

bool IsAsciiText(const std::string& text) {
    // The bytes are read as unsigned, since with a signed char those from 0x80 up would be
    // negative and pass the test.
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

bool IsValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned c = *p;
        int extra;
        uint32_t code;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            // Reached by a continuation byte with no lead before it (0x80 to 0xBF) and by 0xF8 and
            // above, which start no character.
            return false;
        }
        // end - p counts the lead byte too, so it must exceed extra; this keeps the loop below
        // from reading past the end of a cut character.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // The smallest code that needs each length, indexed by extra. C0 AF decodes to 0x2F, which
        // is below 0x80 and so is refused as overlong.
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}
