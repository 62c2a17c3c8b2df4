// The one process-wide stack of 16-bit values (32-bit entries as well) that
// grows in steps of 32768 bytes. The battle's attack animations are built on it
// as a script of words pushed and popped back in order.
#pragma once

#include <cstdint>
#include <vector>

struct ValueStack {
  std::vector<uint8_t> base;  // entries little-endian, in push order
  int32_t top = 0;            // byte position after the last entry
  int32_t capacity = -1;      // bytes; -1 when not created or released
};
extern ValueStack valuestack;

constexpr int32_t VALUESTACK_STEP = 32768;

void createvaluestack();
void releasevaluestack();
// Pushes the low 16 bits of value.
void pushword(int32_t value);
// The top 16-bit entry, sign-extended; 0 (logged "underflow") when empty.
int32_t popword();
void pushlong(int32_t value);
int32_t poplong();
// The 32-bit value index * 4 bytes from the top (-1 the topmost); 0 outside.
int32_t peeklong(int32_t index);
// Bytes on the stack (2 per word).
int32_t valuestackdepth();
