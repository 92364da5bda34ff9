// links_test.cpp -- the Linux program against symbolic links: Unix modes and link members from
// real tools (zip -y, Python's zipfile), hostile link targets, and links planted in the
// destination before the run. Every run lists everything outside the destination before and
// after (names, types, modes, sizes, contents, link targets, times) and fails on any difference.
#ifndef _WIN32
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_tree.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

namespace {

// One line per entry below folder, links not followed, the destination left out: its path,
// type and mode, size, time to the nanosecond, and its target or contents.
void ListEntries(const std::string& folder, const std::string& relative, std::string* out) {
    const std::string path = relative.empty() ? folder : folder + "/" + relative;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return;
    char line[512];
    std::snprintf(line, sizeof line, " mode %o size %lld mtime %lld.%09ld",
                  static_cast<unsigned>(info.st_mode), static_cast<long long>(info.st_size),
                  static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
    *out += relative + line;
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        *out += " -> " + std::string(target, n < 0 ? 0 : static_cast<size_t>(n));
    } else if (S_ISREG(info.st_mode)) {
        *out += " = " + ReadText(path);
    }
    *out += "\n";
    if (!S_ISDIR(info.st_mode)) return;
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string child = relative.empty() ? n : relative + "/" + n;
        if (child != "dest") ListEntries(folder, child, out);
    }
}

struct InstallRun {
    int exitCode;
    std::string errorText;
};

// The sandbox: root/outside (the user's read-only secret.txt, a folder dir with a file in it),
// root/dest (the destination) and root/setup.run.
class LinkTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(MakeDirectories(root.Join("outside/dir")));
        ASSERT_TRUE(MakeDirectories(root.Join("dest")));
        ASSERT_TRUE(WriteWholeFile(root.Join("outside/secret.txt"), std::string("secret\n")));
        ASSERT_EQ(chmod(root.Join("outside/secret.txt").c_str(), 0444), 0);
        ASSERT_TRUE(WriteWholeFile(root.Join("outside/dir/inner.txt"), std::string("inner\n")));
        // Times in the past, so that a change to any of them shows.
        for (const char* p :
             {"outside/secret.txt", "outside/dir/inner.txt", "outside/dir", "outside"}) {
            const std::string path = root.Join(p);
            ASSERT_EQ(std::system(("touch -h -d '2020-01-02 03:04:05' '" + path + "'").c_str()), 0);
        }
    }

    std::string Outside() {
        std::string all;
        ListEntries(root.path(), "", &all);
        return all;
    }

    std::string Dest(const std::string& relative) const { return root.Join("dest/" + relative); }

    // Installs archive (with script as its comment, if any) silently into dest and checks that
    // nothing outside dest changed; the module itself is written before the first listing.
    InstallRun Install(Bytes archive) {
        Bytes program;
        EXPECT_TRUE(ReadWholeFile(VELKOR_PROGRAM, &program));
        program.insert(program.end(), archive.begin(), archive.end());
        const std::string path = root.Join("setup.run");
        // A run on threads may hold its program a moment after it ended: a new file, not a rewrite.
        std::remove(path.c_str());
        EXPECT_TRUE(WriteWholeFile(path, program));
        chmod(path.c_str(), 0755);
        const std::string before = Outside();
        InstallRun r;
        r.exitCode =
            RunProgram({"./setup.run", "-s", "-d" + root.Join("dest")}, root.path(), &r.errorText);
        // The lines name members with either separator.
        std::replace(r.errorText.begin(), r.errorText.end(), '\\', '/');
        EXPECT_EQ(before, Outside()) << "something outside the destination changed\n"
                                     << r.errorText;
        return r;
    }

    Bytes Fixture(const char* name) {
        Bytes b;
        EXPECT_TRUE(ReadWholeFile(FixturePath(name), &b)) << name;
        return b;
    }

    TempDir root;
};

struct stat Entry(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

std::string LinkTarget(const std::string& path) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

mode_t CurrentUmask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// zip -y: modes kept without set-id and sticky bits, masked by the umask; links that stay
// inside become links, the others stay plain files holding their target, each with a warning
// line that names it and its target.
TEST_F(LinkTest, ModesAndLinksFromZipY) {
    InstallRun r = Install(Fixture("links/zip-y.zip"));
    EXPECT_EQ(r.exitCode, 1) << r.errorText;
    const mode_t mask = CurrentUmask();
    struct ModeCase {
        const char* name;
        mode_t mode;
    };
    const ModeCase modes[] = {
        {"run.sh", S_IFREG | 0755},         {"setid.sh", S_IFREG | 0755},
        {"private.txt", S_IFREG | 0600},    {"sub", S_IFDIR | 0777},
        {"sub/shared.txt", S_IFREG | 0644},
    };
    for (const ModeCase& c : modes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Entry(Dest(c.name)).st_mode, (c.mode & ~mask) | (c.mode & S_IFMT));
    }
    struct LinkCase {
        const char* name;
        bool isLink;
        const char* target;  // the link's target, or the plain file's contents
    };
    const LinkCase links[] = {
        {"inside-link", true, "run.sh"},
        {"deeper-link", true, "sub/shared.txt"},
        {"chain-a", true, "chain-b"},  // chain-b stays a plain file inside
        {"chain-b", false, "../outside"},
        {"absolute-link", false, "/etc/passwd"},
        {"parent-link", false, "../outside/secret.txt"},
        {"dangling-link", false, "nowhere"},
    };
    for (const LinkCase& c : links) {
        SCOPED_TRACE(c.name);
        const std::string path = Dest(c.name);
        EXPECT_EQ(S_ISLNK(Entry(path).st_mode), c.isLink);
        EXPECT_EQ(c.isLink ? LinkTarget(path) : ReadText(path), c.target);
        const std::string warning = std::string(c.name) + " is a link to " + c.target +
                                    ", which leads to nothing inside the destination: kept as a "
                                    "plain file\n";
        EXPECT_EQ(r.errorText.find(warning) != std::string::npos, !c.isLink) << r.errorText;
    }
    EXPECT_EQ(ReadText(Dest("inside-link")), "#!/bin/sh\necho run\n");
    // No helper names are left beside the members.
    for (const std::string& f : ListTree(root.Join("dest")))
        EXPECT_EQ(f.find(".~"), std::string::npos) << f;
}

// A link member and then a member below it, links that climb out through "..", a link to
// itself: nothing lands outside, the links stay plain files, the members below them fail.
TEST_F(LinkTest, LinkThenMemberBelowIt) {
    InstallRun r = Install(Fixture("links/link-then-member.zip"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errorText.find("ldir/evil.txt"), std::string::npos) << r.errorText;
    for (const char* name : {"ldir", "ldir2", "dots", "self"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(S_ISREG(Entry(Dest(name)).st_mode));
    }
    EXPECT_EQ(ReadText(Dest("ldir")), "../outside");
}

// Links and folders planted in the destination before the run, each pointing outside: a member
// below a folder link, a member over a file link (with Overwrite=1, the outside file read-only),
// a folder member through a folder link, and a planted temporary name: every such member fails
// with a line naming it, and nothing outside changes.
TEST_F(LinkTest, PlantedLinksInTheDestination) {
    struct Case {
        const char* what;
        std::function<void(LinkTest&)> plant;
        std::vector<ZipMember> members;
        int exitCode;
        const char* line;  // standard error holds it
    };
    auto link = [](const char* target, const char* name) {
        return [=](LinkTest& t) { ASSERT_EQ(symlink(target, t.Dest(name).c_str()), 0); };
    };
    ZipMember folder = StoredMember("dirlink/", "");
    ZipMember plantedTemp = StoredMember("user.txt", "new data\n");
    const Case cases[] = {
        {"a folder link and a member below it",
         link("../outside", "sub"),
         {StoredMember("sub/evil.txt", "evil\n")},
         9,
         "Cannot create sub/evil.txt: its path leads outside the destination"},
        {"a new folder below a folder link",
         link("../outside", "sub"),
         {StoredMember("sub/new/evil.txt", "evil\n")},
         9,
         "sub/new/evil.txt"},
        {"a file link over an outside read-only file",
         link("../outside/secret.txt", "f.txt"),
         {StoredMember("f.txt", "evil\n")},
         9,
         "Cannot create f.txt: its path leads outside the destination"},
        {"a folder member through a folder link",
         link("../outside/dir", "dirlink"),
         {folder},
         9,
         "Cannot create dirlink: its path leads outside"},
        {"a chain of links",
         [](LinkTest& t) {
             ASSERT_EQ(symlink("second", t.Dest("first").c_str()), 0);
             ASSERT_EQ(symlink("../outside", t.Dest("second").c_str()), 0);
         },
         {StoredMember("first/evil.txt", "evil\n")},
         9,
         "first/evil.txt"},
        {"a planted temporary name",
         [](LinkTest& t) {
             ASSERT_TRUE(WriteWholeFile(t.Dest("user.txt"), std::string("user data\n")));
             for (int n = 1; n <= 3; ++n) {
                 const std::string name = t.Dest("user.txt.~" + std::to_string(n) + ".tmp");
                 ASSERT_EQ(symlink("../outside/planted.txt", name.c_str()), 0);
             }
         },
         {plantedTemp},
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(root.Join("dest"));
        ASSERT_TRUE(MakeDirectories(root.Join("dest")));
        c.plant(*this);
        ZipArchive a;
        a.members = c.members;
        a.comment = "Overwrite=1";
        InstallRun r = Install(BuildZip(a));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errorText;
        if (c.line != nullptr)
            EXPECT_NE(r.errorText.find(c.line), std::string::npos) << r.errorText;
    }
    // The replacement went to the user's file, not through the planted names.
    EXPECT_EQ(ReadText(Dest("user.txt")), "new data\n");
    EXPECT_TRUE(S_ISREG(Entry(Dest("user.txt")).st_mode));
}

}  // namespace
#endif
