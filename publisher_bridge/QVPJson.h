#pragma once
// The service layer's own JSON reader and writer, working on Boxed values.
//
// Reading: objects become BoxedMap (insertion-ordered; a later duplicate key replaces the
// earlier value in place), arrays BoxedList, strings text, numbers with a decimal point doubles,
// other numbers 64-bit integers (or doubles when they are not integral or do not fit 64 bits),
// true / false bools and null null. Text that cannot be read gives a null Boxed; the kinds of
// fault that the reader reports log "QVPJson::Deserialize: Wrong json format" first.
//
// Writing: compact JSON (no blanks). Text escapes every UTF-16 code unit outside 32..126 as
// \uxxxx (so a character beyond the basic plane is a surrogate pair of two escapes); numbers use
// the invariant culture, floats and doubles in their shortest exact form; a float or double that
// is NaN or infinite is written as null, so the output is always JSON.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/support/boxed.h"

namespace Wexmoor::QVPlugins {

class QVPJson {
 public:
  // Containers nested deeper than this make the text malformed.
  static constexpr std::size_t kMaxDepth = 512;

  static engine::Boxed Deserialize(std::string_view json);
  static std::string Serialize(const engine::Boxed& obj);
};

}  // namespace Wexmoor::QVPlugins
