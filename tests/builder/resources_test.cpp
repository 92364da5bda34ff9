// resources_test.cpp -- the resource tree of the win64 module read, written into a section of
// its own and read again; icon files and version resources as the writer lays them out.
#include "builder/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/pe_image.h"

namespace {

// The module's path is set when the test is built. A file that cannot be read gives false and the
// reason is dropped; the callers then skip their test instead of failing it.
bool LoadModule(Bytes* module) {
    std::string error;
    return ReadFileBytes(VELKOR_WIN64_MODULE, module, &error);
}

// A 16x16 and a 32x32 picture; their bytes only need to be told apart.
Bytes IconFile() {
    // The head of an icon file: a reserved zero, type 1 for icons, and the number of pictures.
    Bytes ico;
    Append16(ico, 0);
    Append16(ico, 1);
    Append16(ico, 2);
    const uint32_t sizes[2] = {40, 60};
    // The pictures follow the 6-byte head and two 16-byte entries, so the first starts at 38 and
    // the second at 38 + 40 = 78; the whole file has 138 bytes.
    uint32_t offset = 6 + 2 * 16;
    for (int i = 0; i < 2; ++i) {
        ico.push_back(static_cast<uint8_t>(16 * (i + 1)));
        ico.push_back(static_cast<uint8_t>(16 * (i + 1)));
        ico.push_back(0);
        ico.push_back(0);
        Append16(ico, 1);
        Append16(ico, 32);
        Append32(ico, sizes[i]);
        Append32(ico, offset);
        offset += sizes[i];
    }
    // The pictures must be appended in the order of the entries, since the offsets were added up
    // that way. The first is filled with 'a', the second with 'b'.
    for (int i = 0; i < 2; ++i) ico.insert(ico.end(), sizes[i], static_cast<uint8_t>('a' + i));
    return ico;
}

// Writes the module's own resources back unchanged, so whatever differs after the second reading
// comes from the writer or the reader.
TEST(Resources, TheTreeSurvivesASectionOfItsOwn) {
    Bytes module;
    if (!LoadModule(&module)) GTEST_SKIP() << "no win64 module";
    PeImage image;
    std::string error;
    ASSERT_TRUE(image.Parse(module, &error)) << error;
    std::vector<Resource> before;
    ASSERT_TRUE(ReadResources(module, image, &before, &error)) << error;
    // An empty list would pass every comparison below, so the module has to hold a real tree.
    ASSERT_GT(before.size(), 5u);
    Bytes changed = module;
    ASSERT_TRUE(ReplaceResources(&changed, before, &error)) << error;
    PeImage after;
    ASSERT_TRUE(after.Parse(changed, &error)) << error;
    // The old section stays where it is and the new one is added behind it, even when both have
    // the same name.
    EXPECT_EQ(after.sections.size(), image.sections.size() + 1);
    EXPECT_EQ(after.sections.back().name, ".rsrc");
    // The checksum covers the finished file, so it must be computed after all other changes. Its
    // own field is left out of the sum, which is why the function needs the offset.
    EXPECT_EQ(Get32(&changed[after.checksumOffset]), PeChecksum(changed, after.checksumOffset));
    uint32_t rva = 0, size = 0;
    ASSERT_TRUE(after.Directory(changed, kDirectoryResources, &rva, &size));
    // The directory entry has to point at the new section; otherwise Windows would go on reading
    // the old tree.
    EXPECT_EQ(rva, after.sections.back().virtualAddress);
    std::vector<Resource> read;
    ASSERT_TRUE(ReadResources(changed, after, &read, &error)) << error;
    // The loop indexes both lists, so unequal lengths must stop the test here. It also requires
    // the order to be kept.
    ASSERT_EQ(read.size(), before.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].type, before[i].type);
        EXPECT_EQ(read[i].name, before[i].name);
        EXPECT_EQ(read[i].language, before[i].language);
        EXPECT_EQ(read[i].data, before[i].data);
    }
}

// Runs the whole path on a module in memory, from an icon file on disk and a list of version
// fields to the resources read back.
TEST(Resources, TheIconGroupAndTheVersionAreReplaced) {
    Bytes module;
    if (!LoadModule(&module)) GTEST_SKIP() << "no win64 module";
    std::string path = testing::TempDir() + "/icon.ico";
    std::string error;
    ASSERT_TRUE(WriteFileBytes(path, IconFile(), &error));
    std::vector<VersionField> fields = {{"ProductName", "Demo"}, {"ProductVersion", "2.5.1"}};
    ASSERT_TRUE(ApplyInstallerResources(&module, path, fields, &error)) << error;
    PeImage image;
    ASSERT_TRUE(image.Parse(module, &error));
    std::vector<Resource> read;
    ASSERT_TRUE(ReadResources(module, image, &read, &error));
    int groups = 0, versions = 0;
    std::vector<Bytes> icons;
    for (const Resource& r : read) {
        if (r.type == ResourceId::Number(kTypeGroupIcon)) {
            ++groups;
            // The count stands at offset 4 of the group, as it does in an icon file.
            EXPECT_EQ(Get16(&r.data[4]), 2);  // two pictures
        }
        if (r.type == ResourceId::Number(kTypeIcon)) icons.push_back(r.data);
        if (r.type == ResourceId::Number(kTypeVersion)) {
            ++versions;
            // Comparing with a freshly made resource shows that nothing of the module's old
            // version information was mixed in.
            EXPECT_EQ(r.data, MakeVersionResource(fields));
        }
    }
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(versions, 1);
    // Must hold before the two pictures are indexed. They come back in the order of the icon file.
    ASSERT_EQ(icons.size(), 2u);  // the module's own pictures are gone
    EXPECT_EQ(icons[0], Bytes(40, 'a'));
    EXPECT_EQ(icons[1], Bytes(60, 'b'));
}

// Each node starts with its length, the length of its value and a type, 16 bits each, and then its
// key in UTF-16. The outermost node's length therefore has to equal the whole resource.
TEST(Resources, VersionNodesAreAlignedAndCounted) {
    Bytes v = MakeVersionResource({{"CompanyName", "Velkor Tests"}, {"ProductVersion", "1.2.3.4"}});
    EXPECT_EQ(Get16(&v[0]), v.size());
    EXPECT_EQ(Get16(&v[2]), 52);  // the fixed part
    // The fixed part starts on a 32-bit boundary after the key, with the numeric versions.
    size_t fixed = 6 + 2 * 16;
    fixed = (fixed + 3) / 4 * 4;
    EXPECT_EQ(Get32(&v[fixed]), 0xFEEF04BDu);
    EXPECT_EQ(Get32(&v[fixed + 8]), 0x00010002u);
    EXPECT_EQ(Get32(&v[fixed + 12]), 0x00030004u);
    EXPECT_EQ(Get32(&v[fixed + 16]), 0x00010002u);
}

TEST(Resources, IconFilesThatAreNone) {
    std::vector<Bytes> images;
    Bytes group;
    std::string error;
    EXPECT_FALSE(ReadIconFile(Bytes{'G', 'I', 'F', '8', '9', 'a'}, 1, &images, &group, &error));
    Bytes cut = IconFile();
    // Leaves 128 of the 138 bytes. The first picture is still whole and the second runs past the
    // end, so the message must name picture 2, counted from one.
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(ReadIconFile(cut, 1, &images, &group, &error));
    EXPECT_NE(error.find("picture 2"), std::string::npos);
    // The second argument is the id of the first picture, and later pictures count up from it.
    // Group entries are 14 bytes long with the id in their last two, hence the places 18 and 32.
    ASSERT_TRUE(ReadIconFile(IconFile(), 7, &images, &group, &error));
    EXPECT_EQ(Get16(&group[6 + 12]), 7);
    EXPECT_EQ(Get16(&group[6 + 14 + 12]), 8);
}

}  // namespace

// The version strings read back as they were written, and a resource cut anywhere reads as
// fewer strings, never past its end.
TEST(Resources, VersionStringsReadBack) {
    const std::vector<VersionField> fields = {
        {"ProductName", "Velkor Demo"}, {"ProductVersion", "2.5.1"}, {"CompanyName", "Ä Company"}};
    Bytes resource = MakeVersionResource(fields);
    std::vector<VersionField> back = ReadVersionStrings(resource);
    // One more than was given: with no FileVersion among the fields, the writer adds one behind
    // them.
    ASSERT_EQ(back.size(), 4u);
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(back[i].key, fields[i].key);
        EXPECT_EQ(back[i].value, fields[i].value);
    }
    EXPECT_EQ(back[3].key, "FileVersion");
    // Every shorter length is tried, down to nothing. The lengths stored in the nodes then promise
    // more bytes than are there, so the reader has to hold them against the real size.
    for (size_t cut = 0; cut < resource.size(); ++cut) {
        Bytes part(resource.begin(), resource.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_LE(ReadVersionStrings(part).size(), 4u);
    }
    Bytes group = {0, 0, 1, 0,  2,  0, 0, 0, 0, 0,  1, 0, 32, 0, 0, 0, 0,
                   0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0,  0, 0, 2, 0};
    // One byte cannot hold 256, so a zero for width or height stands for it.
    EXPECT_EQ(IconGroupSizes(group), (std::vector<std::string>{"256x256", "16x16"}));
}

// The module's manifest as Windows reads it: every system from Vista to 11 named, long paths
// asked for, and what the module always declared kept.
TEST(Resources, TheManifestNamesTodaysSystems) {
    Bytes module;
    if (!LoadModule(&module)) GTEST_SKIP() << "no win64 module";
    PeImage image;
    std::string error;
    ASSERT_TRUE(image.Parse(module, &error)) << error;
    std::vector<Resource> resources;
    ASSERT_TRUE(ReadResources(module, image, &resources, &error)) << error;
    std::string manifest;
    for (const Resource& r : resources) {
        // Type 24 is the manifest. The text is searched as raw bytes rather than parsed as XML, so
        // the spelling, quotes and order of attributes must match the strings below exactly.
        if (r.type.id == 24) manifest.assign(r.data.begin(), r.data.end());
    }
    ASSERT_FALSE(manifest.empty());
    const char* expected[] = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
        "requestedExecutionLevel level=\"asInvoker\"",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        ">true</dpiAware>",
    };
    for (const char* text : expected) EXPECT_NE(manifest.find(text), std::string::npos) << text;
}
