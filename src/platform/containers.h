// containers.h -- growable arrays and packed name lists. Growth that fails ends the process
// through the out-of-memory exit, so callers never see it fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base.h"

// Plain data: zero-initialised means empty. Elements are copied as bytes.
template <typename T>
struct DynamicArray {
    T* data;
    uint64_t count;
    uint64_t capacity;
};

// The untyped core shared by every element type.
void CreateArrayBytes(void** data, uint64_t* count, uint64_t* capacity, uint64_t n,
                      size_t elementSize);
void GrowBytes(void** data, uint64_t* count, uint64_t* capacity, uint64_t k, size_t elementSize);
void ReleaseArrayBytes(void** data, uint64_t* count, uint64_t* capacity);

template <typename T>
void CreateArray(DynamicArray<T>& a, uint64_t n) {
    CreateArrayBytes(reinterpret_cast<void**>(&a.data), &a.count, &a.capacity, n, sizeof(T));
}
// count grows by k; when capacity is then short it becomes max(capacity + capacity / 4 + 32,
// count).
template <typename T>
void Grow(DynamicArray<T>& a, uint64_t k) {
    GrowBytes(reinterpret_cast<void**>(&a.data), &a.count, &a.capacity, k, sizeof(T));
}
template <typename T>
void AppendValue(DynamicArray<T>& a, T v) {
    Grow(a, 1);
    a.data[a.count - 1] = v;
}
template <typename T>
void ReleaseArray(DynamicArray<T>& a) {
    ReleaseArrayBytes(reinterpret_cast<void**>(&a.data), &a.count, &a.capacity);
}

// An append-only list of names in one packed block; each name may carry a UTF-16 form.
struct NameList {
    DynamicArray<char> narrowChars;
    uint64_t narrowCursor;
    DynamicArray<WideChar> wideChars;
    uint64_t wideCursor;
    DynamicArray<uint64_t> wideIndex;  // narrow offset of each name that has a UTF-16 form
    uint64_t indexCursor;
    uint32_t nameCount;
};

void InitNames(NameList& list);
uint64_t AddName(NameList& list, const char* narrow, const WideChar* wide);
void AddNarrowName(NameList& list, const char* narrow);
void Rewind(NameList& list);
// narrow and wide point into the list; wide is null for a name without a UTF-16 form.
bool NextName(NameList& list, const char** narrow, const WideChar** wide);
const char* NextNarrowName(NameList& list);
bool NextNameCopy(NameList& list, char* narrow, WideChar* wide, size_t limit);
void ClearNames(NameList& list);
void ReleaseNames(NameList& list);
