// The value stack. Pushes and pops must match in width: the stack does not
// record which width was pushed.
#include "engine/valuestack.h"

#include <new>

#include "engine/debuglog.h"

ValueStack valuestack;

// A second call refills the stack with zeros and empties it. When memory runs out, the stack is
// put back to its released state with capacity -1.
void createvaluestack() {
  try {
    valuestack.base.assign(VALUESTACK_STEP, 0);
  } catch (const std::bad_alloc&) {
    debuglogline("Not enough memory for stack");
    valuestack = ValueStack{};
    return;
  }
  valuestack.top = 0;
  valuestack.capacity = VALUESTACK_STEP;
}

// The capacity of -1 is what makes pops log an underflow and peeks return 0. A later push still
// works, because makeroom then grows the stack from nothing.
void releasevaluestack() {
  valuestack.base.clear();
  valuestack.base.shrink_to_fit();
  valuestack.top = 0;
  valuestack.capacity = -1;
}

namespace {

// Makes room for bytes more; an absent stack grows from nothing.
bool makeroom(int32_t bytes) {
  int32_t capacity = valuestack.capacity < 0 ? 0 : valuestack.capacity;
  if (capacity - valuestack.top >= bytes) return true;
  // Tested before the addition, so that capacity + VALUESTACK_STEP cannot overflow.
  if (capacity > INT32_MAX - VALUESTACK_STEP) {
    debuglogline("stack: out of memory");
    return false;
  }
  try {
    valuestack.base.resize(static_cast<size_t>(capacity + VALUESTACK_STEP), 0);
  } catch (const std::bad_alloc&) {
    debuglogline("stack: out of memory");
    return false;
  }
  if (valuestack.capacity < 0) valuestack.top = 0;
  valuestack.capacity = capacity + VALUESTACK_STEP;
  return true;
}

// Writes the low byte first, so 0x1234 with a count of 2 is stored as 0x34, 0x12. The room must
// already be there, since nothing is checked here.
void putbytes(uint32_t value, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    valuestack.base[static_cast<size_t>(valuestack.top++)] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t getbytes(int32_t at, int32_t count) {
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    value |= static_cast<uint32_t>(valuestack.base[static_cast<size_t>(at + i)]) << (8 * i);
  }
  return value;
}

// The top entry of the given width; with fewer bytes on the stack, the log
// line and 0.
uint32_t popentry(int32_t bytes) {
  if (valuestack.capacity < 0 || valuestack.top < bytes) {
    debuglogline("underflow");
    return 0;
  }
  valuestack.top -= bytes;
  return getbytes(valuestack.top, bytes);
}

void pushentry(int32_t value, int32_t bytes) {
  // Without room the push is dropped and top stays put, so the matching pop then takes an older
  // entry or underflows.
  if (makeroom(bytes)) putbytes(static_cast<uint32_t>(value), bytes);
}

}  // namespace

void pushword(int32_t value) { pushentry(value, 2); }
// The cast restores the sign: 65535 pushed as a word comes back as -1.
int32_t popword() { return static_cast<int16_t>(popentry(2)); }
void pushlong(int32_t value) { pushentry(value, 4); }
int32_t poplong() { return static_cast<int32_t>(popentry(4)); }

int32_t peeklong(int32_t index) {
  if (valuestack.capacity < 0) return 0;
  // Worked in 64 bits so that a large index cannot overflow. With top at 12, index -1 reads bytes
  // 8..11 and -3 reads 0..3, while 0 and -4 fall outside.
  int64_t at = static_cast<int64_t>(valuestack.top) + static_cast<int64_t>(index) * 4;
  if (at < 0 || at + 4 > valuestack.top) return 0;
  return static_cast<int32_t>(getbytes(static_cast<int32_t>(at), 4));
}

int32_t valuestackdepth() { return valuestack.capacity < 0 ? 0 : valuestack.top; }
