// fs_test.cpp -- attributes, directory and path creation, full paths and the directory search,
// on real folders in a temporary folder.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_backend.h"
#include "platform/thread.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Runs the file system layer against real entries in a fresh temporary folder and checks both the
// returned values and what is on disk afterwards. The fixture builds the lead byte table that the
// path walks consult, and tests needing relative names also enter the folder through
// CurrentDirScope, which restores the old directory before the folder goes. Expected states are
// mostly checked through helpers such as IsDirectoryPath, PathExists and ReadText. The link tests
// at the end are compiled for POSIX systems and build their links with symlink.
class FsTest : public ::testing::Test {
  protected:
    void SetUp() override { BuildLeadByteTable(gLeadByteTable); }

    // The temporary folder with backslashes, the form paths have when they reach the path
    // creation (the POSIX backend turns them back at its system calls).
    std::string Backslashed(const std::string& relative = "") const {
        // With no argument this gives the folder itself, without a trailing separator. The
        // replacement covers the folder's own path as well as the part appended to it.
        std::string path = dir_.path() + (relative.empty() ? "" : "\\" + relative);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    TempDir dir_;
};

// Changes the current directory for one test and puts the old one back.
class CurrentDirScope {
  public:
    explicit CurrentDirScope(const std::string& path) {
        // The old directory has to be read before it is changed. The checks are EXPECT because a
        // fatal ASSERT needs a plain return, which a constructor does not allow.
        EXPECT_TRUE(GetCurrentDir(saved_, sizeof saved_));
        EXPECT_TRUE(SetCurrentDir(path.c_str()));
    }
    // A scope declared in a test body ends before the fixture's TempDir, and one declared after a
    // local TempDir ends before that too, so the process has left the folder by the time it is
    // removed.
    ~CurrentDirScope() { SetCurrentDir(saved_); }

  private:
    char saved_[kPathSize];
};

// Read-only, hidden and system each count as protection; archive and directory do not. The value
// for a missing entry must answer false to both questions, so that a failed attribute query is
// taken neither for an unprotected file nor for a folder.
TEST(Attributes, ProtectionAndDirectoryTests) {
    struct Case {
        uint32_t attributes;
        bool noProtection;
        bool directory;
    };
    const Case cases[] = {
        {0, true, false},
        {kAttrArchive, true, false},
        {kAttrReadOnly, false, false},
        {kAttrHidden | kAttrArchive, false, false},
        {kAttrSystem, false, false},
        {kAttrDirectory, true, true},
        {kAttrDirectory | kAttrReadOnly, false, true},
        {kInvalidAttributes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(HasNoProtection(c.attributes), c.noProtection);
        EXPECT_EQ(IsDirectoryAttributes(c.attributes), c.directory);
    }
}

TEST_F(FsTest, AReadOnlyFileIsProtectedUntilItsAttributesAreCleared) {
    std::string path = dir_.Join("locked.txt");
    ASSERT_TRUE(WriteWholeFile(path, "x"));
    ASSERT_TRUE(SetAttributes(path.c_str(), nullptr, kAttrReadOnly));
    uint32_t attributes = GetAttributes(path.c_str(), nullptr);
    EXPECT_NE(attributes & kAttrReadOnly, 0u);
    EXPECT_FALSE(HasNoProtection(attributes));
    // The refusal has to hold on every platform. POSIX itself looks at the folder's permissions
    // when a name is unlinked, not at the file's, so the read-only state must be checked by the
    // layer.
    EXPECT_FALSE(DeleteFileByName(path.c_str(), nullptr));
    EXPECT_TRUE(FileExists(path.c_str(), nullptr));

    EXPECT_TRUE(ClearAttributes(path.c_str(), nullptr));
    EXPECT_TRUE(HasNoProtection(GetAttributes(path.c_str(), nullptr)));
    EXPECT_TRUE(DeleteFileByName(path.c_str(), nullptr));
    EXPECT_FALSE(FileExists(path.c_str(), nullptr));
    // A missing entry is reported by the invalid value and not by 0, which would read as an
    // existing file without attributes.
    EXPECT_EQ(GetAttributes(path.c_str(), nullptr), kInvalidAttributes);
}

// The result is a code, not a truth value: 0 means created, 1 means it failed for another reason,
// here because the folder exists, and 2 means the parent is missing. A caller can take 2 as the
// sign to create the parents first.
TEST_F(FsTest, CreateDirTellsAMissingParentFromOtherFailures) {
    std::string fresh = dir_.Join("fresh");
    EXPECT_EQ(CreateDir(fresh.c_str(), nullptr, false, 0), 0);
    EXPECT_TRUE(IsDirectoryPath(fresh));
    EXPECT_EQ(CreateDir(fresh.c_str(), nullptr, false, 0), 1);
    EXPECT_EQ(CreateDir(dir_.Join("missing/child").c_str(), nullptr, false, 0), 2);
    EXPECT_TRUE(IsDirectoryAttributes(GetAttributes(fresh.c_str(), nullptr)));
}

TEST_F(FsTest, CreatePathMakesTheMissingFoldersAlongAName) {
    ASSERT_TRUE(MakeDirectories(dir_.Join("a")));
    struct Case {
        const char* path;
        bool onlyParents;
        std::vector<std::string> made;
        std::vector<std::string> notMade;
    };
    const Case cases[] = {
        {"a\\b\\c", false, {"a/b", "a/b/c"}, {}},
        {"x\\y\\file.txt", true, {"x", "x/y"}, {"x/y/file.txt"}},
        {"t\\u\\", false, {"t", "t/u"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // False: the root and the existing folders above could not be created.
        EXPECT_FALSE(CreatePath(Backslashed(c.path).c_str(), nullptr, c.onlyParents));
        for (const std::string& d : c.made) EXPECT_TRUE(IsDirectoryPath(dir_.Join(d))) << d;
        for (const std::string& d : c.notMade) EXPECT_FALSE(PathExists(dir_.Join(d))) << d;
    }
}

TEST_F(FsTest, CreatePathIsTrueOnlyWhenEveryFolderWasNew) {
    // A relative name keeps the existing folders above the temporary one out of the walk, which
    // makes a true result possible at all.
    CurrentDirScope inside(dir_.path());
    EXPECT_TRUE(CreatePath("p\\q", nullptr, false));
    EXPECT_TRUE(IsDirectoryPath(dir_.Join("p/q")));
    // Here p and p\q exist already and only r is new, so the result is false although the whole
    // path stands afterwards. The return value must not be read as success or failure of the path.
    EXPECT_FALSE(CreatePath("p\\q\\r", nullptr, false));
    EXPECT_TRUE(IsDirectoryPath(dir_.Join("p/q/r")));
}

TEST_F(FsTest, CreatePathWalksTheWideNameWhenOneIsGiven) {
    CurrentDirScope inside(dir_.path());
    const WideChar wide[] = u"caf\u00e9\\na\u00efve\\end";
    char narrow[kPathSize];
    // The narrow form must exist as well, since both spellings are handed over together; the test
    // stops here under a code page that cannot express the accents.
    ASSERT_TRUE(AnsiFromWide(wide, narrow, kPathSize));
    EXPECT_TRUE(CreatePath(narrow, wide, false));
    FoundFile found;
    EXPECT_TRUE(FindFile(narrow, wide, found));
    EXPECT_TRUE(found.isDirectory);
}

TEST_F(FsTest, FullPathNameAnchorsARelativeNameInTheCurrentDirectory) {
    CurrentDirScope inside(dir_.path());
    char current[kPathSize];
    // The expected text starts from what the system reports as current directory, not from
    // dir_.path(), because the two can be spelt differently, for example when the temporary folder
    // is reached through a link.
    ASSERT_TRUE(GetCurrentDir(current, sizeof current));
    std::string expected = NativeSeparators(std::string(current) + "/x.txt");
    struct Case {
        const char* input;
    };
    // The three spellings name the same file, so a parent step and a dot step both have to be
    // resolved in the text; the folder sub does not exist and need not.
    const Case cases[] = {{"x.txt"}, {"sub\\..\\x.txt"}, {".\\x.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char out[kPathSize];
        FullPathName(c.input, out);
        EXPECT_STREQ(out, expected.c_str());
    }
    // The same buffer in and out.
    char inPlace[kPathSize] = "x.txt";
    // Callers may expand a name in its own buffer, so the input must not be overwritten before it
    // has been used.
    FullPathName(inPlace, inPlace);
    EXPECT_STREQ(inPlace, expected.c_str());
}

TEST_F(FsTest, MoveFileReplacingOverwritesTheTarget) {
    std::string from = dir_.Join("new.txt"), to = dir_.Join("old.txt");
    ASSERT_TRUE(WriteWholeFile(from, "new"));
    ASSERT_TRUE(WriteWholeFile(to, "old"));
    EXPECT_TRUE(MoveFileReplacing(from.c_str(), nullptr, to.c_str(), nullptr));
    EXPECT_FALSE(PathExists(from));
    EXPECT_EQ(ReadText(to), "new");
}

TEST_F(FsTest, NextOverAnEmptyFolderFindsNothing) {
    FileSearch search;
    search.SetMask(dir_.Join("*").c_str());
    FoundFile found;
    // A search that ends and a search that fails both return false; searchError is what tells them
    // apart, and an empty folder must leave it false.
    EXPECT_FALSE(search.Next(found));
    EXPECT_FALSE(found.searchError);
}

TEST_F(FsTest, NextDeliversEveryMatchingEntryButTheDotEntries) {
    ASSERT_TRUE(WriteWholeFile(dir_.Join("one.txt"), "1"));
    ASSERT_TRUE(WriteWholeFile(dir_.Join("two.txt"), "22"));
    ASSERT_TRUE(WriteWholeFile(dir_.Join("skip.bin"), "333"));
    ASSERT_TRUE(MakeDirectories(dir_.Join("sub.txt")));

    FileSearch search;
    // The mask applies to folders as well as files, so sub.txt is delivered although it is a
    // folder, while skip.bin is passed over.
    search.SetMask(dir_.Join("*.txt").c_str());
    std::vector<std::string> names;
    FoundFile found;
    while (search.Next(found)) {
        std::string name = found.name;
        // Found names carry the folder part of the mask. Join with an empty name gives the folder
        // plus one separator, hence the + 1 in both cuts.
        EXPECT_EQ(name.substr(0, dir_.path().size() + 1), dir_.Join(""));
        std::string part = name.substr(dir_.path().size() + 1);
        names.push_back(part);
        EXPECT_EQ(found.isDirectory, part == "sub.txt") << part;
        if (part == "two.txt") EXPECT_EQ(found.size, 2u);
        // A plain ASCII name leaves wideName empty, so an empty wide name means that the narrow
        // one is complete.
        EXPECT_EQ(found.wideName[0], 0) << part;
    }
    EXPECT_FALSE(found.searchError);
    // A directory listing comes in no fixed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "sub.txt", "two.txt"}));
}

TEST_F(FsTest, SearchOfAMissingFolderIsNoSearchError) {
    FileSearch search;
    search.SetMask(dir_.Join("missing/*").c_str());
    FoundFile found;
    // A folder that does not exist is treated like one without matches and not as a failure of the
    // search.
    EXPECT_FALSE(search.Next(found));
    EXPECT_FALSE(found.searchError);
}

TEST_F(FsTest, FindFileLooksUpExactlyOneName) {
    ASSERT_TRUE(WriteWholeFile(dir_.Join("data.txt"), "12345"));
    ASSERT_TRUE(MakeDirectories(dir_.Join("folder")));
    struct Case {
        std::string name;
        bool found;
        bool directory;
    };
    const Case cases[] = {
        {dir_.Join("data.txt"), true, false},         {dir_.Join("folder"), true, true},
        {dir_.Join("*.txt"), false, false},  // a mask is refused without a search
        {dir_.Join("dat?.txt"), false, false},        {dir_.Join("absent.txt"), false, false},
        {dir_.Join("absent/data.txt"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoundFile found;
        // The flag starts with the opposite of the expected value, so a lookup that forgets to set
        // it fails the check below.
        found.isDirectory = !c.directory;
        EXPECT_EQ(FindFile(c.name.c_str(), nullptr, found), c.found);
        EXPECT_FALSE(found.searchError);
        // For a name that was not found, the remaining fields carry no promise and are not looked
        // at.
        if (!c.found) continue;
        EXPECT_STREQ(found.name, c.name.c_str());
        EXPECT_EQ(found.isDirectory, c.directory);
        if (!c.directory) EXPECT_EQ(found.size, 5u);
    }
}

TEST_F(FsTest, AnAccentedFoundNameKeepsItsWideName) {
    const std::u16string wideName = u"r\u00e9sum\u00e9.txt";
    WideChar wide[kPathSize];
    ASSERT_TRUE(WideFromAnsi(dir_.Join("").c_str(), wide, kPathSize));
    // The path is put together in wide characters and then narrowed, so both spellings of the
    // folder and the name agree.
    std::u16string widePath = std::u16string(wide) + wideName;
    char narrow[kPathSize];
    ASSERT_TRUE(AnsiFromWide(widePath.c_str(), narrow, kPathSize));
    {
        // The inner block ends the File's life and closes it before the lookups start.
        File f;
        ASSERT_TRUE(f.Create(narrow, widePath.c_str(), false));
        ASSERT_TRUE(f.Close());
    }
    FoundFile found;
    ASSERT_TRUE(FindFile(narrow, widePath.c_str(), found));
    EXPECT_EQ(std::u16string(found.wideName), widePath);
    EXPECT_STREQ(found.name, narrow);

    FileSearch search;
    // The mask is given in narrow form alone, yet the accented name must come back with its wide
    // spelling. The second Next then shows that the entry is delivered once.
    search.SetMask(dir_.Join("r*").c_str());
    ASSERT_TRUE(search.Next(found));
    EXPECT_EQ(std::u16string(found.wideName), widePath);
    EXPECT_FALSE(search.Next(found));
}

// Under code page 932 the byte 0x5C can be the second half of a character; such a character
// is no separator.
TEST(DoubleByte, CreatePathStepsOverTrailBytes) {
#ifdef _WIN32
    if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is not 932";
#else
    GTEST_SKIP() << "no double-byte code page here";
#endif
    // The table is built after the skips, from a code page known to be 932. The skip in the other
    // branch returns from the test, so elsewhere the lines from here on are compiled but not run.
    BuildLeadByteTable(gLeadByteTable);
    TempDir dir;
    CurrentDirScope inside(dir.path());
    // "表" is 0x95 0x5C. True: each of the two folders was tried once and made.
    EXPECT_TRUE(CreatePath("\x95\x5C\\sub\\file.txt", nullptr, true));
    EXPECT_TRUE(IsDirectoryPath(dir.path() + "\\\x95\x5C\\sub"));
    EXPECT_FALSE(PathExists(dir.path() + "\\\x95\x5C\\sub\\file.txt"));
}

// The name of a new file: the folders on the way are checked, the name itself is left to the
// exclusive creation, which refuses whatever stands there; a name the system would take
// otherwise than it is spelt gets no verdict and so takes the whole check.
TEST_F(FsTest, NewFileStaysInsideChecksTheFoldersOnly) {
    ASSERT_TRUE(MakeDirectories(dir_.Join("real")));
    ASSERT_TRUE(WriteWholeFile(dir_.Join("taken.txt"), std::string("x")));
    CurrentDirScope in(dir_.path());
    struct Case {
        const char* name;
        bool posix;
        bool windows;
    };
    const Case cases[] = {
        {"new.txt", true, true},
        {"taken.txt", true, true},
        {"real\\new.txt", true, true},
        {"missing\\deeper\\new.txt", true, true},
        {"..\\new.txt", false, false},
        {"real\\..\\..\\new.txt", false, false},
        {"..", false, false},
        {"\\root.txt", false, false},
        {"real\\\\new.txt", false, false},
        {"C:new.txt", true, false},
        {"NUL", true, false},
        {"real\\LPT1.txt", true, false},
        {"aux.txt\\new.txt", true, false},
        {"CONIN$", true, false},
        {"trail.", true, false},
        {"blank \\new.txt", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        EXPECT_EQ(NewFileStaysInside(c.name, nullptr), c.windows);
#else
        EXPECT_EQ(NewFileStaysInside(c.name, nullptr), c.posix);
#endif
    }
}

// Another thread makes the folders of one name after another, as the workers of one run make
// the folders of their members, while this one checks the name being made: a folder that
// appears between two of the check's own look-ups is a plain folder, never a link leading
// outside. Nothing is removed meanwhile, as nothing is during an extraction.
TEST_F(FsTest, AFolderMadeDuringTheCheckStaysInside) {
    CurrentDirScope in(dir_.path());
    constexpr int kRounds = 600;
    struct Maker {
        int made = 0;  // rounds whose folders are all there
    } maker;
    auto name = [](int round) { return "r" + std::to_string(round) + "\\a\\b\\c\\f.txt"; };
    Thread* thread = StartThread(
        [](void* argument) {
            Maker& m = *static_cast<Maker*>(argument);
            for (int round = 0; round < kRounds; ++round) {
                std::string path = "r" + std::to_string(round) + "\\a\\b\\c\\f.txt";
                CreatePath(path.c_str(), nullptr, true);
                __atomic_store_n(&m.made, round + 1, __ATOMIC_RELEASE);
            }
        },
        &maker);
    ASSERT_NE(thread, nullptr);
    int checks = 0, refusedNew = 0, refused = 0;
    for (int round; (round = __atomic_load_n(&maker.made, __ATOMIC_ACQUIRE)) < kRounds; ++checks) {
        const std::string being = name(round);
        if (!NewFileStaysInside(being.c_str(), nullptr)) ++refusedNew;
        if (!StaysInsideCurrentDir(being.c_str(), nullptr)) ++refused;
    }
    JoinThread(thread);
    EXPECT_GT(checks, 0);
    EXPECT_EQ(refusedNew, 0) << "of " << checks;
    EXPECT_EQ(refused, 0) << "of " << checks;
}

#ifndef _WIN32
// Names inside the current directory, with links among their steps that stay or lead out.
TEST_F(FsTest, StaysInsideFollowsEveryLinkAmongTheSteps) {
    TempDir outside;
    ASSERT_TRUE(MakeDirectories(dir_.Join("real/deeper")));
    ASSERT_EQ(symlink("real", dir_.Join("in-link").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), dir_.Join("out-link").c_str()), 0);
    ASSERT_EQ(symlink("out-link", dir_.Join("chain").c_str()), 0);
    ASSERT_EQ(symlink("real/../..", dir_.Join("climb").c_str()), 0);
    ASSERT_EQ(symlink("missing", dir_.Join("dangling").c_str()), 0);
    CurrentDirScope in(dir_.path());
    const std::pair<const char*, bool> cases[] = {
        {"new.txt", true},
        {"real\\deeper\\new\\x.txt", true},
        {"in-link\\x.txt", true},
        {"in-link\\deeper", true},
        {"out-link", false},
        {"out-link\\x.txt", false},
        {"out-link\\new\\x.txt", false},
        {"chain\\x.txt", false},
        {"climb\\x.txt", false},
        {"dangling", false},
        {"new\\..\\..\\x.txt", false},
        {"real\\..", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(StaysInsideCurrentDir(c.first, nullptr), c.second);
    }
    // A new file's name: a link at the name itself is left to the exclusive creation.
    const std::pair<const char*, bool> newFiles[] = {
        {"in-link\\x.txt", true}, {"out-link\\x.txt", false}, {"chain\\new\\x.txt", false},
        {"climb\\x.txt", false},  {"dangling\\x.txt", false}, {"out-link", true},
        {"dangling", true},
    };
    for (const auto& c : newFiles) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(NewFileStaysInside(c.first, nullptr), c.second);
    }
}

// A folder removed with a link to a folder elsewhere and a link to a read-only file elsewhere
// inside it: the links go, what they lead to stays as it was.
TEST_F(FsTest, RemoveTreeNeverFollowsALink) {
    TempDir outside;
    ASSERT_TRUE(WriteWholeFile(outside.Join("keep.txt"), std::string("keep")));
    ASSERT_EQ(chmod(outside.Join("keep.txt").c_str(), 0444), 0);
    ASSERT_TRUE(MakeDirectories(dir_.Join("tree/sub")));
    ASSERT_TRUE(WriteWholeFile(dir_.Join("tree/sub/own.txt"), std::string("own")));
    ASSERT_TRUE(SetAttributes(dir_.Join("tree/sub/own.txt").c_str(), nullptr, kAttrReadOnly));
    ASSERT_EQ(symlink(outside.path().c_str(), dir_.Join("tree/folder-link").c_str()), 0);
    ASSERT_EQ(symlink(outside.Join("keep.txt").c_str(), dir_.Join("tree/sub/file-link").c_str()),
              0);
    CurrentDirScope in(dir_.path());
    EXPECT_TRUE(RemoveTreeNoFollow("tree", nullptr));
    EXPECT_FALSE(PathExists(dir_.Join("tree")));
    EXPECT_EQ(ReadText(outside.Join("keep.txt")), "keep");
    struct stat info;
    ASSERT_EQ(stat(outside.Join("keep.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    // Setting attributes on a link changes nothing behind it.
    ASSERT_EQ(symlink(outside.Join("keep.txt").c_str(), dir_.Join("again").c_str()), 0);
    EXPECT_TRUE(SetAttributes("again", nullptr, 0));
    ASSERT_EQ(stat(outside.Join("keep.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

// Writes one file through the backend; true when it was made.
bool MadeFile(const char* name) {
    const FileHandle handle = SysCreateFile(name, nullptr, false);
    return handle != kInvalidHandle && SysCloseFile(handle);
}

// The folders a walk went through serve the next walk only while their names still lead to
// them: a folder moved away, swapped for a link or made anew, and a new base folder, are each
// seen at the next change, which never lands where the old folder went.
TEST_F(FsTest, KeptFoldersServeOnlyWhileTheirNamesLeadToThem) {
    TempDir outside, other;
    ASSERT_TRUE(MakeDirectories(dir_.Join("a/b")));
    ASSERT_TRUE(MakeDirectories(outside.Join("b")));
    ASSERT_TRUE(MakeDirectories(other.Join("a/b")));
    CurrentDirScope in(dir_.path());
    ASSERT_TRUE(MadeFile("a/b/one"));

    // The folder on the way made anew: the change goes into the new one.
    ASSERT_EQ(rename(dir_.Join("a/b").c_str(), dir_.Join("a/old-b").c_str()), 0);
    ASSERT_TRUE(MakeDirectories(dir_.Join("a/b")));
    ASSERT_TRUE(MadeFile("a/b/two"));
    EXPECT_TRUE(PathExists(dir_.Join("a/b/two")));
    EXPECT_FALSE(PathExists(dir_.Join("a/old-b/two")));

    // The last folder moved out of the destination: its name leads nowhere now.
    ASSERT_EQ(rename(dir_.Join("a/b").c_str(), outside.Join("moved").c_str()), 0);
    EXPECT_FALSE(MadeFile("a/b/three"));
    EXPECT_FALSE(PathExists(outside.Join("moved/three")));

    // The first folder swapped for a link to a tree outside of the same shape.
    ASSERT_TRUE(MakeDirectories(dir_.Join("a/b")));
    ASSERT_TRUE(MadeFile("a/b/four"));
    ASSERT_EQ(rename(dir_.Join("a").c_str(), dir_.Join("was-a").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), dir_.Join("a").c_str()), 0);
    EXPECT_FALSE(MadeFile("a/b/five"));
    EXPECT_FALSE(PathExists(outside.Join("b/five")));
    EXPECT_FALSE(PathExists(dir_.Join("was-a/b/five")));
    ASSERT_EQ(unlink(dir_.Join("a").c_str()), 0);
    ASSERT_EQ(rename(dir_.Join("was-a").c_str(), dir_.Join("a").c_str()), 0);

    // A move walks two names at once: both stand, and the kept folders still serve after it.
    ASSERT_TRUE(MakeDirectories(dir_.Join("c")));
    EXPECT_TRUE(MoveFileReplacing("a/b/four", nullptr, "c/four", nullptr));
    EXPECT_TRUE(PathExists(dir_.Join("c/four")));
    EXPECT_TRUE(MadeFile("a/b/six"));
    EXPECT_TRUE(PathExists(dir_.Join("a/b/six")));

    // Another base folder with the same names: the change goes there.
    ASSERT_TRUE(SetCurrentDir(other.path().c_str()));
    ASSERT_TRUE(MadeFile("a/b/seven"));
    EXPECT_TRUE(PathExists(other.Join("a/b/seven")));
    EXPECT_FALSE(PathExists(dir_.Join("a/b/seven")));
}
#endif

}  // namespace
