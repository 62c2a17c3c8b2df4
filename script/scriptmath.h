// The arithmetic of script math, shared by the step loop and the fast form:
// 32-bit operations that wrap, and the operators applied to two values.
#pragma once

#include <cstdint>

#include "script/scriptcache.h"
#include "script/scriptstate.h"

// A for loop is over when the variable passed its end in the step's
// direction; a step of 0 never ends it.
inline bool for_loop_done(int32_t step, int32_t current, int32_t end) {
  return (step >= 1 && current > end) || (step < 0 && current < end);
}

inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The operators apply_math2 does not do inline, the script errors among them.
void eval_math_other(int32_t op, int32_t a, int32_t b);

// An operator applied to a and b: sets cmdresult (left as it stood where an
// operator gives no result) and returns it. The common ones inline, the
// others (and the variable operators on locals) by eval_math_other.
inline int32_t apply_math2(int32_t op, int32_t a, int32_t b) {
  switch (op) {
    case MATH_ADD: return cmdresult = wrap_add(a, b);
    case MATH_SUBTRACT: return cmdresult = wrap_sub(a, b);
    case MATH_MULTIPLY: return cmdresult = wrap_mul(a, b);
    case MATH_EQUAL: return cmdresult = a == b;
    case MATH_NOTEQUAL: return cmdresult = a != b;
    case MATH_LESS: return cmdresult = a < b;
    case MATH_GREATER: return cmdresult = a > b;
    case MATH_LESSEQUAL: return cmdresult = a <= b;
    case MATH_GREATEREQUAL: return cmdresult = a >= b;
    case MATH_XOR: return cmdresult = a ^ b;
    case MATH_OR: return cmdresult = a | b;
    case MATH_AND: return cmdresult = a & b;
    case MATH_MOD:
      if (b != 0 && b != -1) return cmdresult = a % b;  // INT_MIN mod -1 would trap
      break;
    case MATH_DIVIDE:
      if (b != 0 && b != -1) return cmdresult = a / b;
      break;
    case MATH_SETVAR:
      if (a >= 0 && a <= SCRIPT_LAST_GLOBAL) {
        global[a] = b;
        return cmdresult = b;
      }
      break;
    case MATH_INC:
      if (a >= 0 && a <= SCRIPT_LAST_GLOBAL) {
        global[a] = wrap_add(global[a], b);
        return cmdresult;
      }
      break;
    default: break;
  }
  eval_math_other(op, a, b);
  return cmdresult;
}
