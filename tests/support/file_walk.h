// file_walk.h -- sample data from the machine for the decoder's tests and benchmarks: the
// regular files below a folder, read one after another. POSIX only; header-only, so that the
// benchmarks, which link none of the test support, have it too.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Appends the regular files below folder smaller than largest bytes, links not followed, until
// out holds at least limit bytes (the last file read may pass it).
inline void AppendFilesBelow(const std::string& folder, std::vector<uint8_t>* out, size_t limit,
                             off_t largest) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
        if (out->size() >= limit) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            AppendFilesBelow(path, out, limit, largest);
        } else if (S_ISREG(st.st_mode) && st.st_size < largest) {
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                uint8_t chunk[65536];
                size_t n;
                while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                    out->insert(out->end(), chunk, chunk + n);
                std::fclose(f);
            }
        }
    }
    closedir(dir);
}
