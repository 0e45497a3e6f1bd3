/*
 * Checks the password sign-in arithmetic and the identifier generators with no network involved.
 * The key tests derive a salt and verifier from a password, give each side the other's public
 * value as hex text, and compare the session keys that the two reach separately. The remaining
 * tests pin the group prime, the timestamp text in both directions, the pool name cut from a pool
 * id, and the independence of crypto guids from the seeded random source.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/support/crypto_random.h"
#include "engine/support/digest.h"
#include "engine/support/guid.h"
#include "engine/support/random.h"
#include "engine/support/srp.h"

namespace srp = engine::srp;

namespace {

// The range is half open: (1, 33) gives the 32 bytes 0x01 to 0x20. The result is empty when from
// is not below to.
std::vector<std::uint8_t> range_bytes(int from, int to) {
  std::vector<std::uint8_t> out;
  for (int i = from; i < to; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

// Stands for hundreds of hex digits in a short expected value. The text itself is hashed, so a
// changed letter case or a lost leading zero fails too.
std::string hex_digest(const std::string& text) { return engine::to_hex_lower(engine::sha256(text)); }

// Known answer worked out apart from this code (big-integer arithmetic in another language, the
// group prime from its defining formula): fixed exponents a = 01..20, b = 21..40 (bytes), a salt
// whose top bit is set (so its padding matters), pool "TestPool1", user "user-1".
TEST(Srp, KnownAnswerForBothSides) {
  const std::vector<std::uint8_t> salt = {0x8f, 0x3c, 0x5a, 0x7e, 0x19, 0xd2, 0xb6, 0x40,
                                          0x0c, 0x11, 0xe8, 0xa3, 0xf7, 0xd9, 0x5b, 0x62};
  srp::Verifier v = srp::make_verifier("TestPool1", "user-1", "Secret-Pass-1", salt);
  EXPECT_EQ(v.salt_hex, "8f3c5a7e19d2b6400c11e8a3f7d95b62");
  EXPECT_EQ(hex_digest(v.verifier_hex), "9c643a9ee014664c55d848bb8ce9149c6971e308ad8566783985fb5ae742f3f2");

  srp::Client client("TestPool1", range_bytes(1, 33));
  srp::Server server(v.verifier_hex, range_bytes(33, 65));
  EXPECT_EQ(hex_digest(client.public_hex()), "32ac2a168fdaac488a11d60fa06a42d8dba62cc32d709333bf0c603f7c680dc2");
  EXPECT_EQ(hex_digest(server.public_hex()), "1197fdfda4992368339e83dab54848676a4b9776eff031dcd782efdce16762d6");

  auto client_key = client.session_key("user-1", "Secret-Pass-1", v.salt_hex, server.public_hex());
  auto server_key = server.session_key(client.public_hex());
  // Both keys are optional, so the test must stop here before either is dereferenced.
  ASSERT_TRUE(client_key && server_key);
  EXPECT_EQ(engine::to_hex_lower(*client_key), "365c60ef2ed51fb070417916fd2fd997");
  EXPECT_EQ(*client_key, *server_key);

  std::string block = "secret-block";
  std::vector<std::uint8_t> block_bytes(block.begin(), block.end());
  EXPECT_EQ(srp::password_claim_signature(*client_key, "TestPool1", "user-1", block_bytes,
                                          "Tue Sep 3 04:05:06 UTC 2024"),
            "UwW8kzAHYDfQyiMbreZCa2VHja6wNuVPvL6Eg/oA368=");
}

TEST(Srp, GroupIsThe3072BitPrime) {
  std::string n = srp::group_prime_hex();
  // 3072 bits are 768 hex digits at four bits each, so position 744 below starts the last 24
  // digits.
  EXPECT_EQ(n.size(), 768u);
  EXPECT_EQ(n.substr(0, 24), "ffffffffffffffffc90fdaa2");
  EXPECT_EQ(n.substr(744), "a93ad2caffffffffffffffff");
}

TEST(Srp, WrongPasswordAndDegenerateValuesGiveNoMatchingKey) {
  std::vector<std::uint8_t> salt = engine::crypto_random_bytes(16);
  srp::Verifier v = srp::make_verifier("P", "u", "right", salt);
  srp::Client client("P");
  srp::Server server(v.verifier_hex);
  // A wrong password is no error on the client: it still yields a key, and only the comparison
  // with the server's key shows the mismatch.
  auto wrong = client.session_key("u", "wrong", v.salt_hex, server.public_hex());
  auto expected = server.session_key(client.public_hex());
  ASSERT_TRUE(wrong && expected);
  EXPECT_NE(*wrong, *expected);
  // B or A that is 0 mod N, and texts that are not hex, are refused.
  std::string n = srp::group_prime_hex();
  EXPECT_FALSE(client.session_key("u", "right", v.salt_hex, "0"));
  EXPECT_FALSE(client.session_key("u", "right", v.salt_hex, n));
  EXPECT_FALSE(client.session_key("u", "right", "zz", server.public_hex()));
  EXPECT_FALSE(server.session_key(n));
  EXPECT_FALSE(server.session_key("12g4"));
  EXPECT_FALSE(server.session_key(""));
}

TEST(Srp, TimestampFormatAndPoolName) {
  using namespace std::chrono;
  auto when = sys_days{year{2024} / September / 3} + hours(4) + minutes(5) + seconds(6);
  EXPECT_EQ(srp::timestamp(when), "Tue Sep 3 04:05:06 UTC 2024");
  EXPECT_EQ(srp::timestamp(sys_days{year{2025} / December / 25} + hours(23)), "Thu Dec 25 23:00:00 UTC 2025");
  EXPECT_EQ(srp::parse_timestamp("Tue Sep 3 04:05:06 UTC 2024"), std::optional(system_clock::time_point(when)));
  // Each text breaks a rule: empty, a weekday that does not fit the date, a zone other than UTC, a
  // time without seconds, trailing text, and a day that September lacks.
  for (const char* bad : {"", "Wed Sep 3 04:05:06 UTC 2024", "Tue Sep 3 04:05:06 GMT 2024", "Tue Sep 3 4:5 UTC 2024",
                          "Tue Sep 3 04:05:06 UTC 2024 x", "Tue Sep 31 04:05:06 UTC 2024"}) {
    EXPECT_FALSE(srp::parse_timestamp(bad)) << bad;
  }
  EXPECT_EQ(srp::pool_name_of("us-east-1_AbC"), "AbC");
  EXPECT_EQ(srp::pool_name_of("plain"), "plain");
}

// Generated names and passwords must not follow the game's seeded random source.
TEST(CryptoGuid, IgnoresTheSeededGameRandom) {
  engine::Random::seed(7);
  std::string first_seeded = engine::new_guid();
  std::string first = engine::new_crypto_guid();
  // Reseeding puts the seeded source back at the same point, which the repeated guid proves. A
  // crypto guid drawn from that source would now repeat as well.
  engine::Random::seed(7);
  EXPECT_EQ(engine::new_guid(), first_seeded);
  std::string second = engine::new_crypto_guid();
  EXPECT_NE(first, second);
  EXPECT_TRUE(engine::is_guid_text(first));
  // In the 8-4-4-4-12 layout, index 14 opens the third group (version) and index 19 the fourth
  // (variant).
  EXPECT_EQ(first[14], '4');
  EXPECT_NE(std::string("89ab").find(first[19]), std::string::npos);
}

}  // namespace
