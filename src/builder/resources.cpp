// resources.cpp -- the icon group and version resources of an installer. The module's icon
// group (the first, which Explorer shows) and its icons give way to the new ones; the version
// resource is made anew from the fields given.
#include "builder/resources.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// Swaps the icon and version resources of a module held in memory. ApplyInstallerResources reads
// the resource tree into a list, edits the list and hands it to ReplaceResources; the module's
// bytes are unchanged until that last step, so an earlier failure leaves them as they were.
// ReadIconFile splits an icon file into its pictures and a group that refers to them by id.
// MakeVersionResource builds the version tree from the inside out, because each node begins with
// its finished length.
const char* const kVersionKeys[] = {"ProductName",      "ProductVersion", "CompanyName",
                                    "FileDescription",  "LegalCopyright", "FileVersion",
                                    "OriginalFilename", "InternalName",   "Comments"};
constexpr uint16_t kEnglish = 0x0409;

void Align4(Bytes& b) {
    while (b.size() % 4 != 0) b.push_back(0);
}

// The terminating zero belongs to keys and text values alike, and MakeVersionResource counts it in
// the value length.
void PutWide(Bytes& b, const std::string& text) {
    for (char16_t c : Utf16FromUtf8(text)) Append16(b, c);
    Append16(b, 0);
}

// One node of the version tree: length, value length, type, key, then value and children,
// each starting on a 32-bit boundary.
Bytes VersionNode(const std::string& key, const Bytes& value, uint16_t valueLength, bool text,
                  const std::vector<Bytes>& children) {
    // Room for the three 16-bit fields, which are set once the length is known. Alignment counts
    // from the node's own start, which holds in the whole tree because each child is placed on a
    // 4-byte boundary of its parent. The key "Translation" ends at 6 + 24 = 30, so its value
    // starts at 32.
    Bytes b(6, 0);
    PutWide(b, key);
    Align4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Align4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    // Padding between siblings is added by the parent and is not part of a child's length.
    Set16(&b[0], static_cast<uint32_t>(b.size()));
    Set16(&b[2], valueLength);
    Set16(&b[4], text ? 1 : 0);
    return b;
}

// Reads up to four numbers parted by dots and stops at the first text that does not fit, leaving
// the rest 0: "1.2.3-rc" gives high 0x00010002 and low 0x00030000. A part above 65535 is capped,
// or it would spill into its neighbour.
void ParseVersion(const std::string& text, uint32_t* high, uint32_t* low) {
    uint32_t parts[4] = {0, 0, 0, 0};
    const char* p = text.c_str();
    for (int i = 0; i < 4 && *p != 0; ++i) {
        char* end = nullptr;
        unsigned long v = strtoul(p, &end, 10);
        if (end == p) break;
        parts[i] = static_cast<uint32_t>(std::min<unsigned long>(v, 0xFFFF));
        p = end;
        if (*p != '.') break;
        ++p;
    }
    *high = parts[0] << 16 | parts[1];
    *low = parts[2] << 16 | parts[3];
}

}  // namespace

bool IsVersionKey(const std::string& key) {
    for (const char* k : kVersionKeys) {
        if (key == k) return true;
    }
    return false;
}

Bytes MakeVersionResource(const std::vector<VersionField>& fields) {
    std::string productVersion;
    std::string fileVersion;
    for (const VersionField& f : fields) {
        if (f.key == "ProductVersion") productVersion = f.value;
        if (f.key == "FileVersion") fileVersion = f.value;
    }
    std::vector<VersionField> strings = fields;
    // A missing file version is taken from the product version, as a string and in the fixed
    // block. The other way round just the fixed block is filled, and no ProductVersion string is
    // added.
    if (fileVersion.empty() && !productVersion.empty()) {
        strings.push_back({"FileVersion", productVersion});
        fileVersion = productVersion;
    }
    if (productVersion.empty()) productVersion = fileVersion;

    // The fixed block is 13 fields of 4 bytes, 52 in all, and their order is the format.
    Bytes fixed;
    uint32_t fileHigh, fileLow, productHigh, productLow;
    ParseVersion(fileVersion, &fileHigh, &fileLow);
    ParseVersion(productVersion, &productHigh, &productLow);
    Append32(fixed, 0xFEEF04BD);  // signature
    Append32(fixed, 0x00010000);  // structure version
    Append32(fixed, fileHigh);
    Append32(fixed, fileLow);
    Append32(fixed, productHigh);
    Append32(fixed, productLow);
    Append32(fixed, 0x3F);        // flags mask
    Append32(fixed, 0);           // flags
    Append32(fixed, 0x00040004);  // VOS_NT_WINDOWS32
    Append32(fixed, 1);           // VFT_APP
    Append32(fixed, 0);
    Append32(fixed, 0);  // no date
    Append32(fixed, 0);

    std::vector<Bytes> entries;
    // Text values give their length in UTF-16 units with the zero, binary ones in bytes: "1.0"
    // counts as 4 here, the fixed block below as 52.
    for (const VersionField& f : strings) {
        Bytes value;
        PutWide(value, f.value);
        entries.push_back(
            VersionNode(f.key, value, static_cast<uint16_t>(value.size() / 2), true, {}));
    }
    // The key is language and code page in hex: 0409 is kEnglish, 04b0 is 1200. Translation holds
    // the same pair, so the two have to change together.
    Bytes table = VersionNode("040904b0", {}, 0, true, entries);
    Bytes stringInfo = VersionNode("StringFileInfo", {}, 0, true, {table});
    Bytes translation;
    Append16(translation, kEnglish);
    Append16(translation, 1200);  // Unicode
    Bytes var = VersionNode("Translation", translation, 4, false, {});
    Bytes varInfo = VersionNode("VarFileInfo", {}, 0, true, {var});
    return VersionNode("VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false,
                       {stringInfo, varInfo});
}

namespace {

// The node of the version tree at at..end: its key, where its value starts, and its own end.
struct VersionView {
    std::u16string key;
    size_t value = 0;
    size_t valueBytes = 0;
    size_t children = 0;
    size_t end = 0;
};

bool ReadVersionNode(const Bytes& b, size_t at, size_t end, VersionView* node) {
    if (at + 6 > end) return false;
    size_t length = Get16(&b[at]);
    if (length < 6 || at + length > end) return false;
    node->end = at + length;
    node->key.clear();
    size_t p = at + 6;
    for (; p + 2 <= node->end && Get16(&b[p]) != 0; p += 2)
        node->key += static_cast<char16_t>(Get16(&b[p]));
    p = (p + 2 + 3) & ~static_cast<size_t>(3);
    node->value = std::min(p, node->end);
    // A text value counts characters, a binary one bytes.
    size_t count = Get16(&b[at + 2]);
    node->valueBytes =
        std::min(Get16(&b[at + 4]) == 1 ? count * 2 : count, node->end - node->value);
    node->children =
        std::min((node->value + node->valueBytes + 3) & ~static_cast<size_t>(3), node->end);
    return true;
}

}  // namespace

std::vector<VersionField> ReadVersionStrings(const Bytes& resource) {
    std::vector<VersionField> fields;
    VersionView root;
    if (!ReadVersionNode(resource, 0, resource.size(), &root)) return fields;
    for (size_t at = root.children; at < root.end;) {
        VersionView info;
        if (!ReadVersionNode(resource, at, root.end, &info)) break;
        if (info.key == u"StringFileInfo") {
            for (size_t t = info.children; t < info.end;) {
                VersionView table;
                if (!ReadVersionNode(resource, t, info.end, &table)) break;
                for (size_t e = table.children; e < table.end;) {
                    VersionView entry;
                    if (!ReadVersionNode(resource, e, table.end, &entry)) break;
                    std::u16string value;
                    for (size_t v = entry.value; v + 2 <= entry.value + entry.valueBytes; v += 2) {
                        if (Get16(&resource[v]) == 0) break;
                        value += static_cast<char16_t>(Get16(&resource[v]));
                    }
                    fields.push_back({Utf8FromUtf16(entry.key), Utf8FromUtf16(value)});
                    e = (entry.end + 3) & ~static_cast<size_t>(3);
                }
                t = (table.end + 3) & ~static_cast<size_t>(3);
            }
        }
        at = (info.end + 3) & ~static_cast<size_t>(3);
    }
    return fields;
}

std::vector<std::string> IconGroupSizes(const Bytes& group) {
    std::vector<std::string> sizes;
    if (group.size() < 6) return sizes;
    for (size_t i = 0, count = Get16(&group[4]); i < count && 6 + 14 * (i + 1) <= group.size();
         ++i) {
        // A width or height of 0 stands for 256.
        unsigned width = group[6 + 14 * i], height = group[6 + 14 * i + 1];
        sizes.push_back(std::to_string(width == 0 ? 256 : width) + "x" +
                        std::to_string(height == 0 ? 256 : height));
    }
    return sizes;
}

// The group already contains the ids firstId, firstId + 1 and so on, so the caller must store the
// pictures under these ids in the order of images.
bool ReadIconFile(const Bytes& ico, uint16_t firstId, std::vector<Bytes>* images, Bytes* group,
                  std::string* error) {
    if (ico.size() < 6 || Get16(&ico[0]) != 0 || Get16(&ico[2]) != 1 || Get16(&ico[4]) == 0) {
        *error = "not an icon file";
        return false;
    }
    uint16_t count = Get16(&ico[4]);
    if (ico.size() < 6 + 16u * count) {
        *error = "the icon file's directory is cut";
        return false;
    }
    images->clear();
    group->clear();
    Append16(*group, 0);
    Append16(*group, 1);
    Append16(*group, count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = &ico[6 + 16 * i];
        uint32_t size = Get32(e + 8);
        uint32_t offset = Get32(e + 12);
        if (size == 0 || static_cast<uint64_t>(offset) + size > ico.size()) {
            *error = "picture " + std::to_string(i + 1) + " of the icon file lies outside it";
            return false;
        }
        images->emplace_back(ico.begin() + offset, ico.begin() + offset + size);
        // The group entry is the file's entry with the resource id in place of the offset.
        group->insert(group->end(), e, e + 12);
        // A 16-byte file entry becomes 14 bytes here: 12 copied, then a 2-byte id instead of the
        // 4-byte offset.
        Append16(*group, static_cast<uint32_t>(firstId + i));
    }
    return true;
}

bool ApplyInstallerResources(Bytes* module, const std::string& icon,
                             const std::vector<VersionField>& fields, std::string* error) {
    PeImage image;
    if (!image.Parse(*module, error)) return false;
    std::vector<Resource> resources;
    if (!ReadResources(*module, image, &resources, error)) return false;

    if (!icon.empty()) {
        Bytes ico;
        if (!ReadFileBytes(icon, &ico, error)) return false;
        // The first group is the one Explorer shows; it keeps its name and language.
        auto first = std::min_element(resources.begin(), resources.end(),
                                      [](const Resource& a, const Resource& b) {
                                          // Icon groups come ahead of everything else, then the
                                          // order of names in a directory decides. In a module
                                          // without a group this still finds some other resource,
                                          // so the type is tested again below.
                                          bool ag = !a.type.IsName() && a.type.id == kTypeGroupIcon;
                                          bool bg = !b.type.IsName() && b.type.id == kTypeGroupIcon;
                                          if (ag != bg) return ag;
                                          return a.name < b.name;
                                      });
        // The number 1 and English stand when the module has no group to take them from.
        Resource group;
        group.type = ResourceId::Number(kTypeGroupIcon);
        group.name = ResourceId::Number(1);
        group.language = kEnglish;
        std::set<uint16_t> oldIcons;
        if (first != resources.end() && !first->type.IsName() && first->type.id == kTypeGroupIcon) {
            group.name = first->name;
            group.language = first->language;
            const Bytes& g = first->data;
            // The ids stand at byte 12 of each 14-byte entry after the 6-byte header. They are
            // collected before the erase, which ends the life of g.
            for (size_t at = 6; at + 14 <= g.size(); at += 14) oldIcons.insert(Get16(&g[at + 12]));
            resources.erase(first);
        }
        resources.erase(std::remove_if(resources.begin(), resources.end(),
                                       [&](const Resource& r) {
                                           return !r.type.IsName() && r.type.id == kTypeIcon &&
                                                  !r.name.IsName() &&
                                                  oldIcons.count(r.name.id) != 0;
                                       }),
                        resources.end());
        // Worked out after the old pictures are gone, so that their ids can be used again. With 1
        // to 3 removed and 4 left for another group, the new pictures start at 5.
        uint16_t nextId = 1;
        for (const Resource& r : resources) {
            if (!r.type.IsName() && r.type.id == kTypeIcon && !r.name.IsName())
                nextId = std::max<uint16_t>(nextId, static_cast<uint16_t>(r.name.id + 1));
        }
        std::vector<Bytes> images;
        if (!ReadIconFile(ico, nextId, &images, &group.data, error)) {
            *error = icon + ": " + *error;
            return false;
        }
        // Numbered in step with the ids in group.data. Appending is enough, because BuildTree
        // sorts the list.
        for (size_t i = 0; i < images.size(); ++i) {
            Resource r;
            r.type = ResourceId::Number(kTypeIcon);
            r.name = ResourceId::Number(static_cast<uint16_t>(nextId + i));
            r.language = group.language;
            r.data = images[i];
            resources.push_back(r);
        }
        resources.push_back(group);
    }
    if (!fields.empty()) {
        // Version resources of every name and language go, so that the new one stands alone.
        resources.erase(std::remove_if(resources.begin(), resources.end(),
                                       [](const Resource& r) {
                                           return !r.type.IsName() && r.type.id == kTypeVersion;
                                       }),
                        resources.end());
        Resource version;
        version.type = ResourceId::Number(kTypeVersion);
        version.name = ResourceId::Number(1);
        version.language = kEnglish;
        version.data = MakeVersionResource(fields);
        resources.push_back(version);
    }
    // Also reached with neither icon nor fields; the resources then move unchanged into a new
    // section.
    return ReplaceResources(module, resources, error);
}
