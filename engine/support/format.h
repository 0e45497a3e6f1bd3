#pragma once
// Number and text formatting the way the game prints values into log lines and analytics texts.
//
// Floating-point numbers: the shortest digits that read back as the same value (float digits
// for a float, so 0.1f gives "0.1"). When the decimal exponent e of the first digit lies in
// [-5, 15), that is for magnitudes from 1e-5 up to below 1e15, the number is written as a plain
// decimal: "5", "0.08", "-1.5", "100000", "0.00001". Outside that range it takes the exponent
// form "1E+20", "1.5E-07" (upper-case E, sign, at least two exponent digits). Negative zero is
// "-0"; the special values are "NaN", "Infinity" and "-Infinity".
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/support/log.h"

namespace engine {

std::string format_float(float value);
std::string format_double(double value);
inline const char* format_bool(bool value) { return value ? "True" : "False"; }

// The double whose shortest text is the float's shortest text (0.1f gives the double 0.1).
// JSON writers store floats through this so they come out as float digits. NaN and the
// infinities pass through unchanged.
double float_to_shortest_double(float value);

namespace detail {

template <class T>
decltype(auto) text_arg(T&& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return std::string_view(format_bool(value));
  } else if constexpr (std::is_same_v<D, float>) {
    return format_float(value);
  } else if constexpr (std::is_same_v<D, double>) {
    return format_double(value);
  } else {
    return std::forward<T>(value);
  }
}

}  // namespace detail

// "{0}"-style positional formatting at run time (fmt syntax). Booleans print as "True"/"False"
// and floating-point numbers as format_float/format_double do. A pattern that does not fit its
// arguments is logged as an error and comes back unchanged.
template <class... Args>
std::string format_text(std::string_view pattern, Args&&... args) {
  try {
    return fmt::format(fmt::runtime(pattern), detail::text_arg(std::forward<Args>(args))...);
  } catch (const fmt::format_error& e) {
    log::error(std::string("format_text: bad pattern \"") + std::string(pattern) + "\": " + e.what());
    return std::string(pattern);
  }
}

}  // namespace engine
