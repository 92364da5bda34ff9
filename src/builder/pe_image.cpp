// pe_image.cpp -- reads PE headers and the resource tree, and writes a resource tree into a
// section of its own. Only what a module built by mingw-w64 (and any other linker) has in
// common is relied on: the section table after the optional header, room in the headers for
// one more section entry.
#include "builder/pe_image.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Parses the headers of a PE module held in memory, reads its resource tree into a flat list, and
// writes such a list back as a new section at the module's end. Parse has to succeed first, since
// the other image methods work from the offsets and sections it stores. Reading goes from the data
// directory through Locate to TreeReader, which walks type, name and language and copies out each
// datum. Writing goes the other way: ReplaceResources picks an address, BuildTree lays the tree
// out for it, and the headers are patched, the checksum last.
constexpr uint32_t kSectionEntrySize = 40;
constexpr uint32_t kSectionReadable = 0x40000000;
constexpr uint32_t kSectionInitializedData = 0x00000040;
// A resource directory's entries point further down the tree with their high bit set.
constexpr uint32_t kSubdirectory = 0x80000000u;
// The levels are type, name and language. The limit also ends the recursion when a directory
// points back at itself.
constexpr int kMaximumDepth = 3;

// Works for any nonzero alignment, not just powers of two: 0x1234 at 0x200 gives 0x1400. An
// alignment of zero leaves the value alone instead of dividing by it.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// Walks the tree depth first and appends one Resource per leaf. Positions inside the tree count
// from base and are checked by Has; a leaf's data is given by its address in the image and goes
// through Locate. The reader refers to its caller's objects and must not outlive them.
struct TreeReader {
    const Bytes& file;
    size_t base;    // file offset of the resource directory
    uint32_t size;  // its directory size
    const PeImage& image;
    std::vector<Resource>* out;
    std::string* error;

    bool Fail(const std::string& text) {
        *error = "resource directory: " + text;
        return false;
    }
    // Offsets and counts come from the file, so this is asked before each read. The first sum is
    // taken in 64 bits so that a large offset cannot wrap round to a small one.
    bool Has(uint32_t offset, uint32_t count) const {
        return static_cast<uint64_t>(offset) + count <= size &&
               base + offset + count <= file.size();
    }
    // With the high bit clear the field is the number itself, cut to 16 bits. With it set, the
    // rest is an offset to a count of UTF-16 units and then the units, without a terminator: a
    // count of 8 means 16 more bytes.
    bool ReadId(uint32_t field, ResourceId* id) {
        if ((field & kSubdirectory) == 0) {
            *id = ResourceId::Number(static_cast<uint16_t>(field));
            return true;
        }
        uint32_t at = field & ~kSubdirectory;
        if (!Has(at, 2)) return Fail("a name lies outside it");
        uint16_t length = Get16(&file[base + at]);
        if (!Has(at + 2, length * 2u)) return Fail("a name lies outside it");
        // operator== compares the number as well, so a name must carry number 0 to equal the same
        // name made by Named.
        id->id = 0;
        id->name.clear();
        for (uint16_t i = 0; i < length; ++i)
            id->name += static_cast<char16_t>(Get16(&file[base + at + 2 + i * 2]));
        return true;
    }
    // current is passed by value: each level fills in its part of the identity and hands a copy
    // down, so the caller's own stays as it was.
    bool Walk(uint32_t at, int depth, Resource current) {
        if (depth >= kMaximumDepth) return Fail("deeper than type, name and language");
        if (!Has(at, 16)) return Fail("a directory lies outside it");
        const uint8_t* d = &file[base + at];
        // Named and numbered entries are counted apart but form one run of 8-byte entries right
        // after the 16-byte header.
        uint32_t count = Get16(d + 12) + Get16(d + 14);
        if (!Has(at + 16, count * 8)) return Fail("entries lie outside it");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = &file[base + at + 16 + i * 8];
            ResourceId id;
            if (!ReadId(Get32(e), &id)) return false;
            if (depth == 0) current.type = id;
            if (depth == 1) current.name = id;
            if (depth == 2) current.language = id.id;
            uint32_t target = Get32(e + 4);
            // A subdirectory found at depth 2 recurses as well and is refused by the depth test at
            // the top.
            if ((target & kSubdirectory) != 0) {
                if (!Walk(target & ~kSubdirectory, depth + 1, current)) return false;
                continue;
            }
            if (depth != 2) return Fail("data above the language level");
            if (!Has(target, 16)) return Fail("a data entry lies outside it");
            const uint8_t* entry = &file[base + target];
            uint32_t dataRva = Get32(entry);
            uint32_t dataSize = Get32(entry + 4);
            size_t offset = 0;
            // The data may lie in any section, even outside the resource directory, as long as the
            // file holds its bytes.
            if (!image.Locate(dataRva, dataSize, &offset)) return Fail("data outside the sections");
            Resource r = current;
            r.codepage = Get32(entry + 8);
            r.data.assign(file.begin() + static_cast<long>(offset),
                          file.begin() + static_cast<long>(offset + dataSize));
            out->push_back(std::move(r));
        }
        return true;
    }
};

// Serialises a resource tree: the directories (breadth first, as linkers lay them out), the
// names, the data entries, then the data, each datum aligned to 8 bytes.
Bytes BuildTree(std::vector<Resource> resources, uint32_t sectionRva) {
    // The directory format wants this order, and the grouping below compares with the last group
    // only, so equal types and names have to be neighbours. A stable sort keeps resources of the
    // same type, name and language in the order given.
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (!(a.type == b.type)) return a.type < b.type;
        if (!(a.name == b.name)) return a.name < b.name;
        return a.language < b.language;
    });
    // Directory layout: the root, one per type, one per (type, name).
    struct Group {
        ResourceId type;
        std::vector<std::pair<ResourceId, std::vector<size_t>>> names;  // name -> resources
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        if (groups.empty() || !(groups.back().type == r.type)) groups.push_back({r.type, {}});
        auto& names = groups.back().names;
        if (names.empty() || !(names.back().first == r.name)) names.push_back({r.name, {}});
        names.back().second.push_back(i);
    }
    // A 16-byte header and 8 bytes an entry. With one type, one numbered name and two languages,
    // the root is at 0, the type's directory at 24, the name's at 48, and the names area starts at
    // 48 + 32 = 80.
    auto directorySize = [](size_t entries) { return 16 + 8 * static_cast<uint32_t>(entries); };
    uint32_t at = directorySize(groups.size());
    std::vector<uint32_t> typeAt(groups.size());
    std::vector<std::vector<uint32_t>> nameAt(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        typeAt[g] = at;
        at += directorySize(groups[g].names.size());
    }
    // A second pass, because all type directories come before the first name directory.
    for (size_t g = 0; g < groups.size(); ++g) {
        for (auto& n : groups[g].names) {
            nameAt[g].push_back(at);
            at += directorySize(n.second.size());
        }
    }
    // Names, each a length and its UTF-16 units, kept once.
    std::map<std::u16string, uint32_t> nameOffsets;
    Bytes names;
    uint32_t namesAt = at;
    // Gives a name's offset in the tree and adds the name on first use. After entriesAt is fixed
    // it must find every name present, as an addition would run into the data entries.
    auto nameOffset = [&](const ResourceId& id) -> uint32_t {
        auto it = nameOffsets.find(id.name);
        if (it != nameOffsets.end()) return it->second;
        uint32_t offset = namesAt + static_cast<uint32_t>(names.size());
        Append16(names, static_cast<uint32_t>(id.name.size()));
        for (char16_t c : id.name) Append16(names, c);
        nameOffsets[id.name] = offset;
        return offset;
    };
    // Registers all names up front, so that the size of their area is final before anything is
    // placed behind it; writeDirectory then merely looks them up.
    for (const Group& g : groups) {
        if (g.type.IsName()) nameOffset(g.type);
        for (auto& n : g.names) {
            if (n.first.IsName()) nameOffset(n.first);
        }
    }
    at = AlignUp(namesAt + static_cast<uint32_t>(names.size()), 8);
    uint32_t entriesAt = at;
    // One 16-byte entry a resource, in sorted order, so an index into resources also finds the
    // entry and the place in dataAt. In the example above, two entries from 80 end at 112; data of
    // 10 and 4 bytes go to 112 and 128, and the tree is 132 bytes long.
    at += 16 * static_cast<uint32_t>(resources.size());
    std::vector<uint32_t> dataAt(resources.size());
    for (size_t i = 0; i < resources.size(); ++i) {
        at = AlignUp(at, 8);
        dataAt[i] = at;
        at += static_cast<uint32_t>(resources[i].data.size());
    }

    // Zero-filled, so that the padding and the header and entry fields not set below read as zero.
    Bytes out(at, 0);
    auto writeDirectory = [&](uint32_t offset,
                              const std::vector<std::pair<ResourceId, uint32_t>>& entries) {
        // The two counts split a single run of entries, which is right because names sort ahead of
        // numbers.
        uint32_t named = 0;
        for (auto& e : entries) named += e.first.IsName();
        Set16(&out[offset + 12], named);
        Set16(&out[offset + 14], static_cast<uint32_t>(entries.size()) - named);
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t* e = &out[offset + 16 + i * 8];
            const ResourceId& id = entries[i].first;
            Set32(e, id.IsName() ? (nameOffset(id) | kSubdirectory) : id.id);
            Set32(e + 4, entries[i].second);
        }
    };
    std::vector<std::pair<ResourceId, uint32_t>> root;
    for (size_t g = 0; g < groups.size(); ++g)
        root.push_back({groups[g].type, typeAt[g] | kSubdirectory});
    writeDirectory(0, root);
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<std::pair<ResourceId, uint32_t>> typeEntries;
        for (size_t n = 0; n < groups[g].names.size(); ++n)
            typeEntries.push_back({groups[g].names[n].first, nameAt[g][n] | kSubdirectory});
        writeDirectory(typeAt[g], typeEntries);
        for (size_t n = 0; n < groups[g].names.size(); ++n) {
            std::vector<std::pair<ResourceId, uint32_t>> languages;
            for (size_t index : groups[g].names[n].second) {
                // The offset goes in without the high bit, which marks it as a data entry and not
                // a further directory.
                languages.push_back({ResourceId::Number(resources[index].language),
                                     entriesAt + 16 * static_cast<uint32_t>(index)});
            }
            writeDirectory(nameAt[g][n], languages);
        }
    }
    std::copy(names.begin(), names.end(), out.begin() + namesAt);
    for (size_t i = 0; i < resources.size(); ++i) {
        uint8_t* e = &out[entriesAt + 16 * i];
        // An address in the image, unlike the offsets elsewhere in the tree. It ties the tree to
        // the section address it was built for.
        Set32(e, sectionRva + dataAt[i]);
        Set32(e + 4, static_cast<uint32_t>(resources[i].data.size()));
        Set32(e + 8, resources[i].codepage);
        std::copy(resources[i].data.begin(), resources[i].data.end(), out.begin() + dataAt[i]);
    }
    return out;
}

}  // namespace

ResourceId ResourceId::Named(const std::string& ascii) {
    ResourceId r;
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended.
    for (char c : ascii) r.name += static_cast<char16_t>(static_cast<unsigned char>(c));
    return r;
}

bool ResourceId::operator<(const ResourceId& other) const {
    if (IsName() != other.IsName()) return IsName();
    if (IsName()) return name < other.name;
    return id < other.id;
}

std::string ResourceId::Text() const {
    return IsName() ? Utf8FromUtf16(name) : "#" + std::to_string(id);
}

bool PeImage::Parse(const Bytes& file, std::string* error) {
    auto fail = [&](const std::string& text) {
        *error = "not a PE image: " + text;
        return false;
    };
    // 64 bytes is the DOS header, with the PE header's offset at 0x3C. The minimum also keeps
    // size() - 24 below from going under zero.
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') return fail("no MZ header");
    peOffset = Get32(&file[0x3C]);
    if (peOffset > file.size() - 24 || file[peOffset] != 'P' || file[peOffset + 1] != 'E' ||
        file[peOffset + 2] != 0 || file[peOffset + 3] != 0)
        return fail("no PE signature");
    const uint8_t* coff = &file[peOffset + 4];
    uint16_t sectionCount = Get16(coff + 2);
    optionalSize = Get16(coff + 16);
    optionalOffset = peOffset + 24;
    // 96 bytes is the fixed part of a PE32 optional header and covers the fields read up to the
    // checksum; the longer PE32+ form is tested again at countAt.
    if (optionalOffset + optionalSize > file.size() || optionalSize < 96)
        return fail("cut optional header");
    const uint8_t* opt = &file[optionalOffset];
    uint16_t magic = Get16(opt);
    if (magic != 0x10B && magic != 0x20B) return fail("unknown optional header");
    plus = magic == 0x20B;
    sectionAlignment = Get32(opt + 32);
    fileAlignment = Get32(opt + 36);
    sizeOfHeaders = Get32(opt + 60);
    checksumOffset = optionalOffset + 64;
    // PE32+ has the count 16 bytes further on, as its four stack and heap sizes take 8 bytes each
    // instead of 4.
    uint32_t countAt = plus ? 108 : 92;
    if (countAt + 4 > optionalSize) return fail("cut optional header");
    directoryCount = Get32(opt + countAt);
    directoryOffset = optionalOffset + countAt + 4;
    if (directoryOffset + directoryCount * 8 > optionalOffset + optionalSize)
        return fail("cut data directories");
    sectionTableOffset = optionalOffset + optionalSize;
    if (sectionTableOffset + sectionCount * kSectionEntrySize > file.size())
        return fail("cut section table");
    sections.clear();
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint8_t* s = &file[sectionTableOffset + i * kSectionEntrySize];
        PeSection section;
        // A name of exactly 8 characters has no terminating zero, hence the bounded length.
        section.name.assign(reinterpret_cast<const char*>(s),
                            strnlen(reinterpret_cast<const char*>(s), 8));
        section.virtualSize = Get32(s + 8);
        section.virtualAddress = Get32(s + 12);
        section.rawSize = Get32(s + 16);
        section.rawOffset = Get32(s + 20);
        sections.push_back(section);
    }
    return true;
}

// Also false for an entry whose address or size is zero, though the outputs are written then. A
// negative index becomes a huge unsigned one and fails the range test.
bool PeImage::Directory(const Bytes& file, int index, uint32_t* address, uint32_t* size) const {
    if (static_cast<uint32_t>(index) >= directoryCount) return false;
    *address = Get32(&file[directoryOffset + index * 8]);
    *size = Get32(&file[directoryOffset + index * 8 + 4]);
    return *address != 0 && *size != 0;
}

// In memory a section spans the larger of its sizes, but the file holds rawSize bytes of it. With
// virtualAddress 0x1000, virtualSize 0x3000 and rawSize 0x200, 0x40 bytes at 0x1100 are found at
// rawOffset + 0x100, while the same request at 0x1800 is refused.
bool PeImage::Locate(uint32_t rva, uint32_t size, size_t* offset) const {
    for (const PeSection& s : sections) {
        uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress &&
            static_cast<uint64_t>(rva) + size <= static_cast<uint64_t>(s.virtualAddress) + extent) {
            uint32_t within = rva - s.virtualAddress;
            if (static_cast<uint64_t>(within) + size > s.rawSize) return false;
            *offset = s.rawOffset + within;
            return true;
        }
    }
    return false;
}

uint64_t PeImage::ImageEnd() const {
    uint64_t end = sizeOfHeaders;
    for (const PeSection& s : sections) {
        if (s.rawSize != 0)
            end = std::max<uint64_t>(end, static_cast<uint64_t>(s.rawOffset) + s.rawSize);
    }
    return end;
}

// A module without a resource directory is no error and gives an empty list. After a failure
// midway the list holds what was read until then.
bool ReadResources(const Bytes& file, const PeImage& image, std::vector<Resource>* resources,
                   std::string* error) {
    resources->clear();
    uint32_t rva = 0;
    uint32_t size = 0;
    if (!image.Directory(file, kDirectoryResources, &rva, &size)) return true;
    size_t base = 0;
    if (!image.Locate(rva, size, &base)) {
        *error = "resource directory outside the sections";
        return false;
    }
    TreeReader reader{file, base, size, image, resources, error};
    return reader.Walk(0, 0, Resource{});
}

// Every refusal comes before the first change, so the module is untouched when this returns false.
bool ReplaceResources(Bytes* file, const std::vector<Resource>& resources, std::string* error) {
    PeImage image;
    if (!image.Parse(*file, error)) return false;
    uint64_t imageEnd = image.ImageEnd();
    if (imageEnd != file->size()) {
        *error = "the module has data after its sections; give the module without an archive";
        return false;
    }
    // The new entry goes right behind the table and must not reach the first section's data. With
    // the table at 0x188 and 10 sections, 0x188 + 11 * 40 = 0x340 fits below data at 0x400; 16
    // sections would need 0x430 and are refused.
    uint32_t tableEnd = image.sectionTableOffset +
                        static_cast<uint32_t>(image.sections.size() + 1) * kSectionEntrySize;
    uint32_t firstRaw = image.sizeOfHeaders;
    for (const PeSection& s : image.sections) {
        if (s.rawSize != 0) firstRaw = std::min(firstRaw, s.rawOffset);
    }
    if (tableEnd > firstRaw) {
        *error = "the module's headers have no room for another section";
        return false;
    }
    uint32_t virtualEnd = 0;
    for (const PeSection& s : image.sections)
        virtualEnd = std::max(
            virtualEnd,
            s.virtualAddress + AlignUp(std::max(s.virtualSize, s.rawSize), image.sectionAlignment));
    // The address is settled before the tree is built, because the data entries contain it.
    uint32_t rva = AlignUp(virtualEnd, image.sectionAlignment);
    Bytes tree = BuildTree(resources, rva);
    uint32_t rawOffset = AlignUp(static_cast<uint32_t>(file->size()), image.fileAlignment);
    uint32_t rawSize = AlignUp(static_cast<uint32_t>(tree.size()), image.fileAlignment);
    file->resize(rawOffset, 0);
    file->insert(file->end(), tree.begin(), tree.end());
    file->resize(rawOffset + rawSize, 0);

    // Taken after the last resize, since growing may move the buffer. The offsets in image still
    // hold, as bytes were added only at the end.
    uint8_t* f = file->data();
    // The old section keeps its bytes under another name; the new one takes the usual name.
    for (size_t i = 0; i < image.sections.size(); ++i) {
        uint8_t* s = f + image.sectionTableOffset + i * kSectionEntrySize;
        if (image.sections[i].name == ".rsrc") std::copy_n(".rsrc0\0\0", 8, s);
    }
    uint8_t* entry = f + image.sectionTableOffset + image.sections.size() * kSectionEntrySize;
    std::fill_n(entry, kSectionEntrySize, 0);
    std::copy_n(".rsrc\0\0\0", 8, entry);
    // The virtual size is the tree's exact length, the raw size the padded one: 0x1234 and 0x1400
    // at a file alignment of 0x200.
    Set32(entry + 8, static_cast<uint32_t>(tree.size()));
    Set32(entry + 12, rva);
    Set32(entry + 16, rawSize);
    Set32(entry + 20, rawOffset);
    Set32(entry + 36, kSectionReadable | kSectionInitializedData);
    Set16(f + image.peOffset + 6, static_cast<uint32_t>(image.sections.size() + 1));
    uint8_t* opt = f + image.optionalOffset;
    Set32(opt + 56, AlignUp(rva + static_cast<uint32_t>(tree.size()),
                            image.sectionAlignment));  // SizeOfImage
    Set32(opt + 8, Get32(opt + 8) + rawSize);          // SizeOfInitializedData
    Set32(f + image.directoryOffset + kDirectoryResources * 8, rva);
    Set32(f + image.directoryOffset + kDirectoryResources * 8 + 4,
          static_cast<uint32_t>(tree.size()));
    // Comes last because the sum covers the headers patched above.
    Set32(f + image.checksumOffset, PeChecksum(*file, image.checksumOffset));
    return true;
}

// Each carry is added back at once, so the sum stays within 16 bits: 0xFFFF + 2 is 0x10001, which
// folds to 2. The checksum field is passed over as two whole words, so its offset has to be even.
uint32_t PeChecksum(const Bytes& file, uint32_t checksumOffset) {
    uint64_t sum = 0;
    size_t n = file.size();
    for (size_t i = 0; i + 1 < n; i += 2) {
        if (i == checksumOffset || i == checksumOffset + 2) continue;
        sum += Get16(&file[i]);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // An odd last byte counts as the low half of a word whose high half is zero.
    if (n % 2 != 0) {
        sum += file[n - 1];
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + n);
}

std::string Utf8FromUtf16(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf16FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        // The lead byte tells how many bytes follow, and the mask strips its length bits. For E2
        // 82 AC, extra is 2, the mask 0x0F leaves 2, and two rounds of six bits give 0x20AC.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) code = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += 1 + extra;
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}
