// Checked access to arrays indexed by numbers that come from game files, saves
// or scripts: out of range is logged and gives a neutral value, never a read or
// write past the array.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/debuglog.h"

template <class T>
inline bool index_ok(std::span<T> array, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(array.size());
}

inline void log_bad_index(std::string_view where, int64_t index, size_t size) {
  debuglogline(std::string(where) + ": index " + std::to_string(index) + " out of range 0.." +
               std::to_string(static_cast<int64_t>(size) - 1));
}

// The element, or neutral (logged) when the index is out of range.
template <class T>
inline T at_or(std::span<const T> array, int64_t index, std::string_view where, T neutral = T{}) {
  if (!index_ok(array, index)) {
    log_bad_index(where, index, array.size());
    return neutral;
  }
  return array[static_cast<size_t>(index)];
}

// A pointer to the element, or null (logged) when the index is out of range.
template <class T>
inline T* at_ptr(std::span<T> array, int64_t index, std::string_view where) {
  if (!index_ok(array, index)) {
    log_bad_index(where, index, array.size());
    return nullptr;
  }
  return &array[static_cast<size_t>(index)];
}

// Stores value when the index is in range; logs and ignores it otherwise.
template <class T>
inline bool put_at(std::span<T> array, int64_t index, T value, std::string_view where) {
  if (T* p = at_ptr(array, index, where)) {
    *p = value;
    return true;
  }
  return false;
}
