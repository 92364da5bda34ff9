// switch_table.h -- the switches' text laid out as a table of two columns for a box that writes
// in a proportional font, expands tabs to stops at a fixed distance and breaks every line wider
// than its own width back to the left margin.
#pragma once

#include <cstddef>

struct TableMetrics {
    // The width of length bytes of text in the box's font.
    int (*measure)(const char* text, size_t length, void* context);
    void* context;
    int tabWidth;  // the distance between the box's tab stops
    int maxWidth;  // the widest line the box shows whole
};

// Lays out text, lines of "switch\tdescription" and plain lines, into out: every description
// starts at the same tab stop, the first one past the widest switch; a description too wide for
// the rest of the line is broken between words, and its further lines start with the tabs of
// that column. A plain line is broken between words at the left margin. A word wider than its
// room stands alone on its line. out (outSize bytes) is always terminated; false when the table
// did not fit in it.
bool LayOutSwitchTable(const char* text, const TableMetrics& metrics, char* out, size_t outSize);
