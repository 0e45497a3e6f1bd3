// gzip, digests, Base64, URI escaping, UTF-8 and JSON helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/support/base64.h"
#include "engine/support/digest.h"
#include "engine/support/gzip.h"
#include "engine/support/json.h"
#include "engine/support/random.h"
#include "engine/support/text.h"
#include "engine/support/uri.h"

namespace engine {
namespace {

// Copies by length, so zero bytes inside the view are kept.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(SupportGzip, RoundTripsTextAndBinary) {
  // The fixed seed gives the same noise on each run. Noise hardly compresses while the repeated
  // text compresses well, so the round trip covers packed data both about as long as its input and
  // far shorter.
  RandomStream rng(7);
  std::vector<std::uint8_t> noise(300000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng.next_u64());
  std::string repetitive;
  for (int i = 0; i < 20000; ++i) repetitive += "level_no:" + std::to_string(i % 13) + ";";
  for (const auto& input : {bytes_of(""), bytes_of("a"), bytes_of(repetitive), noise}) {
    auto packed = gzip_compress(input);
    // A gzip member has a header of at least ten bytes and a trailer of eight, so even empty input
    // gives 18 or more.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed[0], 0x1f);  // a real gzip member
    EXPECT_EQ(packed[1], 0x8b);
    auto back = gzip_decompress(packed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, input);
  }
}

TEST(SupportGzip, EmptyTextDecodesToEmpty) {
  auto packed = gzip_compress(std::string_view{});
  auto text = gzip_decompress_text(packed);
  // Empty text is a valid result and must differ from the empty optional that marks a failure.
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "");
}

TEST(SupportGzip, RejectsDamagedOrForeignInput) {
  const auto good = gzip_compress(std::string_view("{\"level_no\":12,\"coins\":340,\"name\":\"player\"}"));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not gzip", bytes_of("{\"level_no\":12}")});
  auto zlib_wrapped = good;  // a zlib header is not a gzip header
  zlib_wrapped[0] = 0x78;
  zlib_wrapped[1] = 0x9c;
  cases.push_back({"zlib header", zlib_wrapped});
  // The cuts fall inside the two magic bytes (1), inside the header (4), right after its fixed
  // part (10), about halfway, and one byte short of the full trailer.
  for (std::size_t cut : {std::size_t{1}, std::size_t{4}, std::size_t{10}, good.size() / 2, good.size() - 1})
    cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
  // The trailer is the last eight bytes, the CRC-32 in the first four and the input length in the
  // last four. Counted from the end, offset 6 is therefore in the CRC and offset 2 in the length.
  auto crc = good;
  // at(): GCC at -O3 cannot prove these indexes in range and warns on operator[].
  crc.at(crc.size() - 6) ^= 0x01;  // inside the CRC-32 of the trailer
  cases.push_back({"crc flipped", crc});
  auto length = good;
  length.at(length.size() - 2) ^= 0x01;  // inside the length of the trailer
  cases.push_back({"length flipped", length});
  auto body = good;
  body[12] ^= 0x20;  // inside the compressed data
  cases.push_back({"body flipped", body});
  auto trailing = good;
  // A lone zero byte after a complete member cannot start another one, so the whole input is
  // refused instead of the extra byte being ignored.
  trailing.push_back(0);
  cases.push_back({"trailing byte", trailing});
  for (const auto& c : cases) EXPECT_FALSE(gzip_decompress(c.data).has_value()) << c.name;
}

TEST(SupportGzip, ConcatenatedMembersDecodeInOrderAndOutputIsCapped) {
  auto a = gzip_compress(std::string_view("first,"));
  auto b = gzip_compress(std::string_view("second"));
  // The format allows members to follow each other, and their contents are joined in order.
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(gzip_decompress_text(a).value_or("?"), "first,second");

  auto big = gzip_compress(std::string(100000, 'x'));
  // The limit is inclusive: 100000 bytes pass a limit of 100000 and fail one of 99999. Going over
  // it gives no value at all, not a shortened one.
  EXPECT_TRUE(gzip_decompress(big, 100000).has_value());
  EXPECT_FALSE(gzip_decompress(big, 99999).has_value());
}

TEST(SupportDigest, KnownVectors) {
  EXPECT_EQ(to_hex_lower(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex_lower(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // This message is 56 bytes long. With the padding byte and the eight length bytes it needs 65,
  // one more than a 64-byte block, so the hash has to run a second block.
  EXPECT_EQ(to_hex_lower(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(to_hex_lower(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(to_hex_lower(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // RFC 4231 test case 2.
  EXPECT_EQ(to_hex_lower(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // Bytes below 0x10 check that each byte gives two digits, with a leading zero where needed.
  const std::vector<std::uint8_t> binary{0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(to_hex_lower(binary), "000fa0ff");
}

TEST(SupportBase64, Vectors) {
  // The lengths run through every remainder of three: one byte left over gives two padding signs,
  // two give one, and none gives no padding.
  const std::pair<const char*, const char*> table[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : table) {
    EXPECT_EQ(base64_encode(std::string_view(plain)), encoded);
    auto back = base64_decode(encoded);
    ASSERT_TRUE(back.has_value()) << encoded;
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
  // These 24 bits split into the six-bit values 62, 63, 63 and 62, the two places where the
  // standard and the URL alphabets differ.
  const std::vector<std::uint8_t> high{0xfb, 0xff, 0xfe};
  EXPECT_EQ(base64_encode(high), "+//+");
  EXPECT_EQ(base64url_encode(high), "-__-");
  EXPECT_EQ(base64url_decode("-__-").value(), high);
  // The URL form is accepted without padding, which the standard decoder refuses.
  EXPECT_EQ(base64url_decode("Zm8").value(), bytes_of("fo"));
  EXPECT_EQ(base64_decode("Zm9v\r\nYmFy").value(), bytes_of("foobar"));  // line breaks are skipped
}

TEST(SupportBase64, RejectsInvalidText) {
  // Among the cases are missing padding ("Zm9"), data after padding ("Zm=v", "Zg==Zg=="), the URL
  // alphabet ("-__-"), and a single character, whose six bits cannot fill a byte.
  for (const char* bad : {"Zm9", "Zm9v!", "Z===", "=Zm9", "Zm=v", "Zg==Zg==", "-__-", "A"})
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  EXPECT_FALSE(base64url_decode("+//+").has_value());
}

TEST(SupportUri, EscapesAllButUnreserved) {
  // Escaping works on bytes, not characters, so "é" gives two escapes and the four-byte emoji
  // gives four. The zero byte needs an explicit length to get into the string.
  const std::pair<std::string, std::string> table[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a+b=c&d/e?f#g", "a%2Bb%3Dc%26d%2Fe%3Ff%23g"},
      {"%", "%25"},
      {"é", "%C3%A9"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {std::string("\0", 1), "%00"},
  };
  for (const auto& [plain, escaped] : table) {
    EXPECT_EQ(uri_escape_data_string(plain), escaped);
    EXPECT_EQ(uri_unescape(escaped), plain);
  }
  // Lower-case digits are read too, although escaping writes upper-case ones.
  EXPECT_EQ(uri_unescape("%c3%a9"), "é");
  EXPECT_EQ(uri_unescape("100%"), "100%");
  // A percent sign without two hex digits after it is copied as it stands, and decoding goes on.
  EXPECT_EQ(uri_unescape("%zz%4"), "%zz%4");
  // A plus sign stays a plus sign; it is not read as a space the way form data would have it.
  EXPECT_EQ(uri_unescape("a+b"), "a+b");
}

TEST(SupportText, Utf8ValidityAndUtf16Conversion) {
  EXPECT_TRUE(utf8_valid("plain"));
  EXPECT_TRUE(utf8_valid("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  // In order: a lead byte with nothing after it, an overlong zero, the surrogate U+D800, U+110000
  // just past the last code point, a byte that UTF-8 does not use, and a continuation byte with no
  // lead.
  for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"})
    EXPECT_FALSE(utf8_valid(bad)) << bad;
  // The literal is split because 'b' is a hex digit and would otherwise be taken into the \xFF
  // escape. The bad byte becomes U+FFFD, which is EF BF BD.
  EXPECT_EQ(utf8_sanitize("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // The emoji lies above U+FFFF and takes a surrogate pair, so the two characters give three
  // UTF-16 units.
  EXPECT_EQ(utf8_to_utf16("\xC3\xA9\xF0\x9F\x98\x80"), std::u16string(u"\u00e9\U0001F600"));
  EXPECT_EQ(utf16_to_utf8(u"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  // Half a surrogate pair has no UTF-8 form and is replaced by U+FFFD.
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(SupportJson, ParsesSafelyAndKeepsOrderWhenAsked) {
  EXPECT_FALSE(parse_json("{\"a\":").has_value());
  EXPECT_FALSE(parse_json("{} trailing").has_value());
  EXPECT_FALSE(parse_json("").has_value());
  // The plain parser sorts keys by name; the ordered one below keeps them as they were written.
  EXPECT_EQ(parse_json("{\"b\":1,\"a\":2}")->dump(), "{\"a\":2,\"b\":1}");
  auto ordered = parse_ordered_json("{\"b\":1,\"a\":2}");
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(to_json_text(*ordered), "{\"b\":1,\"a\":2}");
  Json bad = std::string("x\xFFy");
  EXPECT_EQ(to_json_text(bad), "\"x\xEF\xBF\xBDy\"");  // no exception on invalid UTF-8
}

// The direct writer and the tree writer give the same bytes: every escape, bytes that are not
// UTF-8, the shortest digits of doubles, empty and nested containers.
TEST(SupportJson, DirectWriterGivesTheTreesText) {
  // The explicit length of 12 keeps the text after the zero byte. The last four entries are not
  // valid UTF-8, so both writers must replace the same bytes in the same way.
  const std::vector<std::string> texts = {
      "",          "plain",          "quote \" and \\ back",  std::string("nul \0 inside", 12),
      "\b\f\n\r\t\x01\x1f\x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x81",
      "bad \xff byte", "cut \xe2\x82",  "surrogate \xed\xa0\x80", "overlong \xc0\xaf"};
  RandomStream rng(11);
  // Edge values: negative zero, the smallest positive double (5e-324), and NaN and infinity, for
  // which JSON has no number.
  std::vector<double> numbers = {0.0, -0.0, 1.0, -1.5, 0.1, 1e-7, 123456789012345678.0, 1e300, 5e-324,
                                 std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 2000; ++i) {
    // Random bits reinterpreted as a double reach the whole exponent range, which random
    // arithmetic would rarely do.
    const std::uint64_t bits = rng.next_u64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    numbers.push_back(d);
    // Floats between 0 and about 100.3, widened to double, so they carry the long digits that a
    // float leaves behind.
    numbers.push_back(static_cast<double>(static_cast<float>(rng.next_u64() % 100000) / 997.0f));
  }
  // The tree and the writer are filled side by side in the same order. The tree must keep
  // insertion order, or the final comparison of bytes would fail on key order alone.
  OrderedJson tree = OrderedJson::object();
  JsonTextWriter out;
  out.begin_object();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The index keeps the keys distinct. A repeated key would replace its entry in the tree but be
    // written twice by the writer. The texts also serve as keys, so escaping is checked there too.
    tree[texts[i] + std::to_string(i)] = texts[i];
    out.key(texts[i] + std::to_string(i));
    out.value(std::string_view(texts[i]));
  }
  tree["numbers"] = OrderedJson::array();
  out.key("numbers");
  out.begin_array();
  for (double d : numbers) {
    tree["numbers"].push_back(d);
    out.value(d);
  }
  out.end_array();
  // The 64-bit limits have to be written as integers; a double cannot hold 9223372036854775807
  // exactly.
  tree["ints"] = {std::int64_t{0}, std::int64_t{-7}, std::numeric_limits<std::int64_t>::min(),
                  std::numeric_limits<std::int64_t>::max()};
  out.key("ints");
  out.begin_array();
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-7}, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()})
    out.value(n);
  out.end_array();
  tree["empty"] = OrderedJson::object();
  tree["nested"] = {{"a", OrderedJson::array()}, {"b", {{"c", true}, {"d", nullptr}, {"e", false}}}};
  // Commas and colons have no calls of their own: the writer derives them from the order of calls,
  // so each key is followed by exactly one value or container.
  out.key("empty");
  out.begin_object();
  out.end_object();
  out.key("nested");
  out.begin_object();
  out.key("a");
  out.begin_array();
  out.end_array();
  out.key("b");
  out.begin_object();
  out.key("c");
  out.value(true);
  out.key("d");
  out.null_value();
  out.key("e");
  out.value(false);
  out.end_object();
  out.end_object();
  out.end_object();
  EXPECT_EQ(out.text(), to_json_text(tree));
}

// Runs of plain bytes are copied a word at a time: a byte that needs an escape or a UTF-8 check
// is found wherever it sits in a key or a value, at every offset into the word and in the tail.
TEST(SupportJson, DirectWriterFindsEveryByteThatNeedsCareAtEveryPosition) {
  // Space and '~' are the first and last printable ASCII characters and stay plain, so the list
  // also checks that the search does not stop too early.
  const std::vector<std::string> specials = {"\"", "\\", std::string(1, '\0'), "\x1f", "\n", "\x7f", "\x80",
                                             "\xff", "\xc3\xa9", " ", "~"};
  // With words of eight bytes, 19 covers two full words and a tail of three.
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::string& special : specials) {
        std::string text(length, 'k');
        // One 'k' gives way to the special text. The two-byte "é" makes the string one byte
        // longer, so it can also straddle a word boundary.
        text.replace(at, 1, special);
        OrderedJson tree = OrderedJson::object();
        tree[text] = text;
        // A plain entry after the tested one shows that the writer carries on correctly once the
        // special byte is behind it.
        tree["n"] = 1;
        JsonTextWriter out;
        out.begin_object();
        out.key(text);
        out.value(std::string_view(text));
        out.key("n");
        out.value(1);
        out.end_object();
        // Stops at the first mismatch, since one fault could otherwise repeat over 2090
        // combinations (190 positions times 11 specials).
        ASSERT_EQ(out.text(), to_json_text(tree)) << "length " << length << " at " << at;
      }
    }
  }
}

// The deflate state kept between calls leaves nothing of one stream in the next.
TEST(SupportGzip, StreamsOfOneThreadAreIndependentOfEachOther) {
  const std::string big(100000, 'x'), small = "{\"level_no\":3}";
  const auto first = gzip_compress(small);
  // The result is dropped on purpose: the call is there to leave a long, different stream behind
  // before the small text is packed again.
  gzip_compress(big);
  EXPECT_EQ(gzip_compress(small), first);
  EXPECT_EQ(gzip_decompress_text(first).value_or("?"), small);
}

}  // namespace
}  // namespace engine
