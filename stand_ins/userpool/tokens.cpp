/*
 * Builds and checks three-part tokens: base64url header, base64url claims and an HMAC-SHA256 over
 * those two joined by a dot. Checking recomputes the MAC over the received text before decoding
 * anything, so the JSON parser sees just what was signed under the key. No state is kept between
 * calls.
 */
#include "stand_ins/userpool/tokens.h"

#include <openssl/crypto.h>

#include "engine/support/base64.h"
#include "engine/support/digest.h"

namespace stand_ins {

namespace {

std::string mac_of(std::string_view signing_input, std::string_view key) {
  engine::Sha256Digest mac = engine::hmac_sha256(key, signing_input);
  return engine::base64url_encode(mac);
}

}  // namespace

std::string sign_token(const engine::Json& claims, std::string_view key) {
  engine::OrderedJson header = {{"kid", "stand-in"}, {"alg", "HS256"}, {"typ", "JWT"}};
  std::string input = engine::base64url_encode(engine::as_bytes(engine::to_json_text(header))) + "." +
                      engine::base64url_encode(engine::as_bytes(engine::to_json_text(claims)));
  return input + "." + mac_of(input, key);
}

std::optional<engine::Json> verify_token(std::string_view token, std::string_view key, std::string_view use,
                                         std::chrono::system_clock::time_point now) {
  std::size_t first = token.find('.');
  std::size_t last = token.rfind('.');
  // With a single dot both searches meet, so at least two are needed. The size cap comes before
  // any hashing.
  if (first == std::string_view::npos || first == last || token.size() > 16384) return std::nullopt;
  std::string_view input = token.substr(0, last);
  std::string expected = mac_of(input, key);
  std::string_view given = token.substr(last + 1);
  // The lengths must match first, since CRYPTO_memcmp reads the same count from both sides. Its
  // running time does not show where the bytes differ.
  if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0) {
    return std::nullopt;
  }
  auto header = engine::base64url_decode(token.substr(0, first));
  auto payload = engine::base64url_decode(token.substr(first + 1, last - first - 1));
  if (!header || !payload) return std::nullopt;
  auto h = engine::parse_json(std::string(header->begin(), header->end()));
  auto claims = engine::parse_json(std::string(payload->begin(), payload->end()));
  if (!h || !h->is_object() || h->value("alg", "") != "HS256" || !claims || !claims->is_object()) return std::nullopt;
  auto exp = claims->find("exp");
  auto token_use = claims->find("token_use");
  // Comparing token_use stops an access token from passing where an id token is wanted.
  if (exp == claims->end() || !exp->is_number_integer() || token_use == claims->end() || !token_use->is_string() ||
      token_use->get<std::string>() != use) {
    return std::nullopt;
  }
  auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A token has expired once the second in exp begins: with exp 1000, a clock at 999.9 truncates
  // to 999 and passes, while 1000 fails.
  if (exp->get<long long>() <= now_s) return std::nullopt;
  return claims;
}

}  // namespace stand_ins
