// path_filter.h -- the paths of the files in flight, for the pool's check that a member about
// to be written cannot meet a file a worker is still writing: a counting filter that answers
// "no" at once for nearly every path, and the comparison of two paths as the file systems
// might see them, for the paths the filter cannot rule out.
#pragma once

#include <cstdint>

// Counts by hash of every path and folder on the way to one, and of the whole paths; and the
// count of those paths a hash cannot stand for (a part that may name the same thing as any
// part). Zeroed, it holds no path and no room: StartPathFilter gives it its counters.
struct PathFilter {
    uint16_t* prefixCounts;
    uint16_t* wholeCounts;
    uint32_t wildPaths;
};

// False when the counters could not be allocated.
bool StartPathFilter(PathFilter& filter);
void FreePathFilter(PathFilter& filter);
// A path in flight, and the same path no longer in flight (each removal follows its addition).
void AddPathInFlight(PathFilter& filter, const char* path);
void RemovePathInFlight(PathFilter& filter, const char* path);
// False when no path in flight can meet name: no path in flight has name as a path or a folder
// on its way, and no whole path in flight is a folder on name's way. True may be a false match;
// PathsMayMeet then settles it for each path in flight.
bool MayMeetInFlight(const PathFilter& filter, const char* name);
// True when the paths may be the same, or one may be a folder on the way to the other.
bool PathsMayMeet(const char* a, const char* b);
