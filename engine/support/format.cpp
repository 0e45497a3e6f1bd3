/*
 * Prints floating-point values with the fewest digits that read back exactly, in plain or exponent
 * form depending on magnitude. One template serves float and double, so digits are chosen at the
 * value's own precision. The float-to-double conversion also goes through decimal text.
 */
#include "engine/support/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace engine {

namespace {

// Lays out shortest scientific text ("d.ddde[+-]xx") by the rule in the header.
template <class T>
std::string layout(T value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci[0] == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t epos = sci.find('e');
  std::string_view mantissa = sci.substr(0, epos);
  int exponent = std::atoi(std::string(sci.substr(epos + 1)).c_str());
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string out = negative ? "-" : "";
  // Comes after the sign is written, so negative zero prints as "-0".
  if (value == 0) {
    out += "0";
    return out;
  }
  // Exponents -5 to 14 print plainly: 1e14 is written out in full, 1e15 becomes "1E+15".
  if (exponent >= -5 && exponent < 15) {
    const int n = static_cast<int>(digits.size());
    if (exponent < 0) {
      out += "0.";
      // For 0.00123 the digits are "123" and the exponent -3, so two zeros follow the point.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (exponent + 1 >= n) {
      out += digits;
      // For 1200 the digits are "12" and the exponent 3, so two zeros are added.
      out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
    } else {
      // For 12.5 the digits are "125" and the exponent 1, so two digits precede the point.
      out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return out;
}

}  // namespace

std::string format_float(float value) { return layout(value); }
std::string format_double(double value) { return layout(value); }

double float_to_shortest_double(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  double out = 0;
  // 0.1f is written as "0.1" and read back as the double 0.1, where a cast would give
  // 0.10000000149011612.
  auto back = std::from_chars(buf, res.ptr, out);
  if (back.ec != std::errc()) return static_cast<double>(value);
  return out;
}

}  // namespace engine
