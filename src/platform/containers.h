// containers.h -- growable arrays and packed name lists. Growth that fails is reported as the
// platform's memory fault and returns false, with the array as it was.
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
[[nodiscard]] bool CreateArrayBytes(void** data, uint64_t* count, uint64_t* capacity, uint64_t n,
                                    size_t elementSize);
[[nodiscard]] bool GrowBytes(void** data, uint64_t* count, uint64_t* capacity, uint64_t k,
                             size_t elementSize);
void ReleaseArrayBytes(void** data, uint64_t* count, uint64_t* capacity);

// False, with the array empty, when the memory cannot be had.
template <typename T>
[[nodiscard]] bool CreateArray(DynamicArray<T>& a, uint64_t n) {
    return CreateArrayBytes(reinterpret_cast<void**>(&a.data), &a.count, &a.capacity, n, sizeof(T));
}
// count grows by k; when capacity is then short it becomes max(capacity + capacity / 4 + 32,
// count). False, with the array as it was, when the memory cannot be had.
template <typename T>
[[nodiscard]] bool Grow(DynamicArray<T>& a, uint64_t k) {
    return GrowBytes(reinterpret_cast<void**>(&a.data), &a.count, &a.capacity, k, sizeof(T));
}
template <typename T>
[[nodiscard]] bool AppendValue(DynamicArray<T>& a, T v) {
    if (!Grow(a, 1)) return false;
    a.data[a.count - 1] = v;
    return true;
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
// What AddName gives when the memory cannot be had; the list is then as it was.
constexpr uint64_t kNoName = ~uint64_t{0};
// The name's offset in the list, or kNoName.
[[nodiscard]] uint64_t AddName(NameList& list, const char* narrow, const WideChar* wide);
[[nodiscard]] bool AddNarrowName(NameList& list, const char* narrow);
void Rewind(NameList& list);
// narrow and wide point into the list; wide is null for a name without a UTF-16 form.
bool NextName(NameList& list, const char** narrow, const WideChar** wide);
const char* NextNarrowName(NameList& list);
bool NextNameCopy(NameList& list, char* narrow, WideChar* wide, size_t limit);
void ClearNames(NameList& list);
void ReleaseNames(NameList& list);
