#include "publisher_bridge/QVPJson.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>

#include "engine/support/log.h"

namespace Wexmoor::QVPlugins {

using engine::Boxed;
using engine::BoxedList;
using engine::BoxedMap;

namespace {

constexpr std::string_view kWrongFormat = "QVPJson::Deserialize: Wrong json format";

// ---- UTF-8 ------------------------------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes used; an invalid sequence uses its longest valid-looking prefix
};

// Decodes the character at `pos` (pos < text.size()). Malformed bytes give U+FFFD, one for each
// maximal ill-formed part, as a UTF-8 text decoder replaces them.
Decoded decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};

  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1};
  }

  std::size_t used = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (pos + used >= text.size()) return {kReplacement, used};
    const unsigned char c = byte(pos + used);
    const unsigned char lo = k == 0 ? low : 0x80;
    const unsigned char hi = k == 0 ? high : 0xBF;
    if (c < lo || c > hi) return {kReplacement, used};
    cp = (cp << 6) | (c & 0x3F);
    ++used;
  }
  return {cp, used};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ---- Trimming ---------------------------------------------------------------------------------

// Every character that counts as white space when the text is trimmed, UTF-8 encoded.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x20",
    "\xC2\x85",                              // next line
    "\xC2\xA0",                              // no-break space
    "\xE1\x9A\x80",                          // ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A",                          // en quad .. hair space
    "\xE2\x80\xA8", "\xE2\x80\xA9",          // line and paragraph separators
    "\xE2\x80\xAF",                          // narrow no-break space
    "\xE2\x81\x9F",                          // medium mathematical space
    "\xE3\x80\x80",                          // ideographic space
};

std::string_view trim(std::string_view text) {
  // A byte-order mark is not part of the text (a UTF-8 text decoder drops it).
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  for (bool again = true; again && !text.empty();) {
    again = false;
    for (std::string_view ws : kWhiteSpace) {
      if (text.starts_with(ws)) {
        text.remove_prefix(ws.size());
        again = true;
        break;
      }
    }
  }
  for (bool again = true; again && !text.empty();) {
    again = false;
    for (std::string_view ws : kWhiteSpace) {
      if (text.ends_with(ws)) {
        text.remove_suffix(ws.size());
        again = true;
        break;
      }
    }
  }
  return text;
}

// ---- Numbers ----------------------------------------------------------------------------------

struct NumberParts {
  bool negative = false;
  std::string_view int_digits;
  std::string_view frac_digits;
  bool has_point = false;
  bool has_exponent = false;
  long long exponent = 0;  // saturated far beyond any double's range
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -?digits*(.digits*)?([eE][+-]?digits+)? with at least one digit before the exponent.
bool split_number(std::string_view word, NumberParts& parts) {
  std::size_t i = 0;
  const std::size_t n = word.size();
  if (i < n && word[i] == '-') {
    parts.negative = true;
    ++i;
  }
  std::size_t start = i;
  while (i < n && is_digit(word[i])) ++i;
  parts.int_digits = word.substr(start, i - start);
  if (i < n && word[i] == '.') {
    parts.has_point = true;
    start = ++i;
    while (i < n && is_digit(word[i])) ++i;
    parts.frac_digits = word.substr(start, i - start);
  }
  if (parts.int_digits.empty() && parts.frac_digits.empty()) return false;
  if (i < n && (word[i] == 'e' || word[i] == 'E')) {
    parts.has_exponent = true;
    ++i;
    bool exp_negative = false;
    if (i < n && (word[i] == '+' || word[i] == '-')) exp_negative = word[i++] == '-';
    if (i >= n || !is_digit(word[i])) return false;
    long long e = 0;
    for (; i < n && is_digit(word[i]); ++i) {
      if (e < 1'000'000'000) e = e * 10 + (word[i] - '0');
    }
    parts.exponent = exp_negative ? -e : e;
  }
  return i == n;
}

std::string_view strip_leading_zeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The word as a double; false when it is too large for one. Values too small for a double read
// as zero of their sign.
bool parse_double(std::string_view word, const NumberParts& parts, double& out) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, out);
  if (ec == std::errc() && ptr == end) return std::isfinite(out);
  if (ec != std::errc::result_out_of_range) return false;
  // Decimal magnitude of the first significant digit tells overflow from underflow.
  long long magnitude = 0;
  std::string_view int_sig = strip_leading_zeros(parts.int_digits);
  if (!int_sig.empty()) {
    magnitude = static_cast<long long>(int_sig.size()) + parts.exponent;
  } else {
    std::size_t k = parts.frac_digits.find_first_not_of('0');
    magnitude = parts.exponent - static_cast<long long>(k);
  }
  if (magnitude > 0) return false;
  out = parts.negative ? -0.0 : 0.0;
  return true;
}

// An integer word (no decimal point) that is integral and fits 64 bits, as a 64-bit integer.
bool parse_exact_integer(const NumberParts& parts, std::int64_t& out) {
  std::string_view digits = strip_leading_zeros(parts.int_digits);
  if (digits.empty()) {
    out = 0;
    return true;
  }
  long long exponent = parts.exponent;
  if (exponent < 0) {
    if (static_cast<unsigned long long>(-exponent) > digits.size()) return false;
    std::string_view dropped = digits.substr(digits.size() - static_cast<std::size_t>(-exponent));
    if (dropped.find_first_not_of('0') != std::string_view::npos) return false;
    digits.remove_suffix(dropped.size());
    exponent = 0;
  }
  if (static_cast<long long>(digits.size()) + exponent > 19) return false;
  std::string canonical;
  if (parts.negative) canonical.push_back('-');
  canonical += digits;
  canonical.append(static_cast<std::size_t>(exponent), '0');
  const char* end = canonical.data() + canonical.size();
  auto [ptr, ec] = std::from_chars(canonical.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// ---- Reader -----------------------------------------------------------------------------------

enum class Token {
  End,
  CurlyOpen,
  CurlyClose,
  SquaredOpen,
  SquaredClose,
  Colon,
  Comma,
  String,
  Number,
  True,
  False,
  Null,
  None,  // a word that is none of true, false and null
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_word_break(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r':
    case '{': case '}': case '[': case ']': case ',': case ':': case '"':
      return true;
    default:
      return false;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Recursive descent over the trimmed text. A failure is either quiet (the text simply gives
// null: a non-string key, a missing colon, an unknown word, a text that ends inside a container)
// or malformed (logged: a trailing comma, an object followed by something that cannot follow it,
// a bad \u escape, a number that cannot be read, nesting beyond the depth limit).
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool read(Boxed& out) { return parse_value(out); }
  bool malformed() const { return failure_ == Failure::Malformed; }

 private:
  enum class Failure { None, Quiet, Malformed };

  bool fail(Failure failure) {
    failure_ = failure;
    return false;
  }

  std::size_t word_end() const {
    std::size_t end = pos_;
    while (end < text_.size() && !is_word_break(text_[end])) ++end;
    return end;
  }

  // The next token, after skipping blanks; consumes nothing else.
  Token peek_token() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return Token::End;
    const char c = text_[pos_];
    switch (c) {
      case '{': return Token::CurlyOpen;
      case '}': return Token::CurlyClose;
      case '[': return Token::SquaredOpen;
      case ']': return Token::SquaredClose;
      case ',': return Token::Comma;
      case ':': return Token::Colon;
      case '"': return Token::String;
      default: break;
    }
    if (c == '-' || is_digit(c)) return Token::Number;
    const std::string_view word = text_.substr(pos_, word_end() - pos_);
    if (word == "true") return Token::True;
    if (word == "false") return Token::False;
    if (word == "null") return Token::Null;
    return Token::None;
  }

  bool parse_value(Boxed& out) {
    switch (peek_token()) {
      case Token::CurlyOpen: return parse_object(out);
      case Token::SquaredOpen: return parse_array(out);
      case Token::String: {
        std::string text;
        if (!parse_string(text)) return false;
        out = Boxed(std::move(text));
        return true;
      }
      case Token::Number: return parse_number(out);
      case Token::True:
        pos_ = word_end();
        out = Boxed(true);
        return true;
      case Token::False:
        pos_ = word_end();
        out = Boxed(false);
        return true;
      case Token::Null:
        pos_ = word_end();
        out = Boxed();
        return true;
      default:
        // The end, an unknown word, or punctuation where a value belongs.
        return fail(Failure::Quiet);
    }
  }

  bool enter() {
    if (++depth_ > QVPJson::kMaxDepth) return fail(Failure::Malformed);
    ++pos_;  // the opening brace or bracket
    return true;
  }

  // After a comma: a closing brace or bracket right after it is a trailing comma.
  bool skip_comma() {
    ++pos_;
    const Token next = peek_token();
    if (next == Token::CurlyClose || next == Token::SquaredClose) return fail(Failure::Malformed);
    return true;
  }

  bool parse_object(Boxed& out) {
    if (!enter()) return false;
    BoxedMap map;
    for (;;) {
      switch (peek_token()) {
        case Token::Comma:
          if (!skip_comma()) return false;
          break;
        case Token::CurlyClose: {
          ++pos_;
          const Token next = peek_token();
          if (next != Token::Comma && next != Token::CurlyClose && next != Token::SquaredClose &&
              next != Token::End) {
            return fail(Failure::Malformed);
          }
          --depth_;
          out = Boxed(std::move(map));
          return true;
        }
        case Token::String: {
          std::string key;
          if (!parse_string(key)) return false;
          if (peek_token() != Token::Colon) return fail(Failure::Quiet);
          ++pos_;
          Boxed value;
          if (!parse_value(value)) return false;
          map.set(std::move(key), std::move(value));
          break;
        }
        default:
          // The end inside the object, or a key that is not a string.
          return fail(Failure::Quiet);
      }
    }
  }

  bool parse_array(Boxed& out) {
    if (!enter()) return false;
    BoxedList list;
    for (;;) {
      switch (peek_token()) {
        case Token::Comma:
          if (!skip_comma()) return false;
          break;
        case Token::Colon:
          ++pos_;  // stray colons are skipped
          break;
        case Token::SquaredClose:
          ++pos_;
          --depth_;
          out = Boxed(std::move(list));
          return true;
        case Token::End:
        case Token::None:
        case Token::CurlyClose:
          return fail(Failure::Quiet);
        default: {
          Boxed value;
          if (!parse_value(value)) return false;
          list.push_back(std::move(value));
          break;
        }
      }
    }
  }

  bool read_hex4(std::size_t at, char32_t& unit) const {
    if (at + 4 > text_.size()) return false;
    unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = hex_value(text_[at + k]);
      if (v < 0) return false;
      unit = (unit << 4) | static_cast<char32_t>(v);
    }
    return true;
  }

  // A string token; an unterminated string ends at the end of the text.
  bool parse_string(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) break;
      const char escaped = text_[pos_++];
      switch (escaped) {
        case '"': case '\\': case '/': out.push_back(escaped); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t unit = 0;
          if (!read_hex4(pos_, unit)) return fail(Failure::Malformed);
          pos_ += 4;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            char32_t low = 0;
            if (pos_ + 6 <= text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u' &&
                read_hex4(pos_ + 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
              pos_ += 6;
              append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
              append_utf8(out, kReplacement);  // a lone high surrogate
            }
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, kReplacement);  // a lone low surrogate
          } else {
            append_utf8(out, unit);
          }
          break;
        }
        default:
          // Any other escaped character is dropped with its backslash (the whole character
          // when it takes several bytes).
          pos_ += decode_utf8(text_, pos_ - 1).length - 1;
          break;
      }
    }
    return true;
  }

  // A number token: the word up to the next separator. With a decimal point it is a double;
  // otherwise a 64-bit integer when it is one exactly, else a double. A word that is not a
  // number, or one beyond a double's range, is malformed.
  bool parse_number(Boxed& out) {
    const std::size_t end = word_end();
    const std::string_view word = text_.substr(pos_, end - pos_);
    pos_ = end;
    NumberParts parts;
    if (!split_number(word, parts)) return fail(Failure::Malformed);
    if (!parts.has_point) {
      std::int64_t integer = 0;
      if (parse_exact_integer(parts, integer)) {
        out = Boxed(integer);
        return true;
      }
    }
    double value = 0;
    if (!parse_double(word, parts, value)) return fail(Failure::Malformed);
    out = Boxed(value);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  Failure failure_ = Failure::None;
};

// ---- Writer -----------------------------------------------------------------------------------

void append_unit_escape(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

void write_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_utf8(text, pos);
    pos += d.length;
    const char32_t cp = d.code_point;
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (cp >= 32 && cp <= 126) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x10000) {
      append_unit_escape(out, cp);
    } else {
      const char32_t v = cp - 0x10000;
      append_unit_escape(out, 0xD800 + (v >> 10));
      append_unit_escape(out, 0xDC00 + (v & 0x3FF));
    }
  }
  out.push_back('"');
}

void write_value(std::string& out, const Boxed& value) {
  switch (value.kind()) {
    case Boxed::Kind::Null: out += "null"; return;
    case Boxed::Kind::Bool: out += *value.as_bool() ? "true" : "false"; return;
    case Boxed::Kind::Int32:
    case Boxed::Kind::Int64:
      out += value.to_display_text();
      return;
    case Boxed::Kind::Float:
    case Boxed::Kind::Double:
      // NaN and the infinities have no JSON form: null keeps the text readable.
      out += std::isfinite(*value.as_number()) ? value.to_display_text() : "null";
      return;
    case Boxed::Kind::Text: write_string(out, *value.as_text()); return;
    case Boxed::Kind::List: {
      out.push_back('[');
      bool first = true;
      for (const Boxed& item : *value.as_list()) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, item);
      }
      out.push_back(']');
      return;
    }
    case Boxed::Kind::Map: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : *value.as_map()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, key);
        out.push_back(':');
        write_value(out, item);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

Boxed QVPJson::Deserialize(std::string_view json) {
  if (json.data() == nullptr) return {};
  Reader reader(trim(json));
  Boxed result;
  if (!reader.read(result)) {
    if (reader.malformed()) engine::log::info(kWrongFormat);
    return {};
  }
  return result;
}

std::string QVPJson::Serialize(const Boxed& obj) {
  std::string out;
  write_value(out, obj);
  return out;
}

}  // namespace Wexmoor::QVPlugins
