// resources.h -- the installer's own icon and version information, written into the module's
// resources so that Explorer shows the product, not the module.
#pragma once

#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/bytes.h"
#include "builder/pe_image.h"

// The keys --version-info accepts.
bool IsVersionKey(const std::string& key);
// Replaces the module's icon by the .ico file's pictures (when icon is not empty) and its
// version resource by one made of the fields (when there are any).
bool ApplyInstallerResources(Bytes* module, const std::string& icon,
                             const std::vector<VersionField>& fields, std::string* error);
// A version resource (VS_VERSIONINFO) in US English and Unicode; the numeric versions are
// taken from FileVersion or ProductVersion ("1.2.3.4", missing parts 0).
Bytes MakeVersionResource(const std::vector<VersionField>& fields);
// The strings of a version resource's StringFileInfo tables, in their order; none for data
// that are not one.
std::vector<VersionField> ReadVersionStrings(const Bytes& resource);
// The sizes of the pictures a group icon resource lists ("16x16", "256x256", ...).
std::vector<std::string> IconGroupSizes(const Bytes& group);
// The pictures of an .ico file as icon resources with ids from firstId, and the group entry
// that lists them; false with *error for anything that is not an icon file.
bool ReadIconFile(const Bytes& ico, uint16_t firstId, std::vector<Bytes>* images, Bytes* group,
                  std::string* error);
