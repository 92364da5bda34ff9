// pe_overlay.h -- where the data of a signed module file ends: the certificate table of an
// Authenticode signature is appended behind the archive, and the end-record search starts
// before it.
#pragma once

#include <cstdint>

class File;
struct RawFile;

// The length of the part of the file in front of a certificate table that ends it, as the PE
// optional header's security directory (data directory 4) gives its file offset and size; the
// whole length when the file is no PE image or carries no such table. The file's position is
// left where it was.
int64_t DataEndBeforeCertificates(File& file, int64_t fileLength);
int64_t DataEndBeforeCertificates(RawFile* file, int64_t fileLength);
