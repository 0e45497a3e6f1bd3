/*
 * Computes both sides of an SRP-6a login on OpenSSL big numbers. Client and Server each get a
 * secret exponent and a public number when built; session_key then takes the other side's public
 * number, hashes A and B into u, computes S and hands it to derive_key. Malformed or degenerate
 * input from the other side gives nullopt, while a failed modular operation aborts the process.
 * The group constants are built on first use and shared.
 */
#include "engine/support/srp.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/support/base64.h"
#include "engine/support/crypto_random.h"
#include "engine/support/digest.h"

namespace engine::srp {

// Owns one BIGNUM. Deleting the copies also leaves the class without moves, so bn_ has exactly one
// owner and numbers are handed around as unique_ptr<Number>.
class Number {
 public:
  Number() : bn_(BN_new()) {
    if (!bn_) std::abort();
  }
  explicit Number(std::span<const std::uint8_t> bytes) : Number() {
    BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), bn_);
  }
  ~Number() { BN_clear_free(bn_); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;

  // Digits are checked first because BN_hex2bn accepts a leading '-' and stops at the first bad
  // character. The value is not reduced, so N or more passes here; public numbers must still go
  // through zero_mod_n.
  static std::unique_ptr<Number> from_hex(std::string_view hex) {
    if (hex.empty() || hex.size() > 4096) return nullptr;
    for (char c : hex) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!ok) return nullptr;
    }
    auto n = std::make_unique<Number>();
    std::string text(hex);
    if (BN_hex2bn(&n->bn_, text.c_str()) != static_cast<int>(text.size())) return nullptr;
    return n;
  }

  BIGNUM* get() const { return bn_; }

  std::string hex() const {
    char* raw = BN_bn2hex(bn_);
    if (!raw) std::abort();
    std::string out(raw);
    OPENSSL_free(raw);
    for (char& c : out) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    // OpenSSL writes whole bytes ("0A"); the pool writes no leading zero digit.
    std::size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
  }

  // Big-endian bytes, with a leading zero byte when the top bit is set; zero is one zero byte.
  std::vector<std::uint8_t> padded() const {
    int len = BN_num_bytes(bn_);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
    if (len > 0) BN_bn2bin(bn_, out.data());
    // BN_num_bytes is 0 for zero, so the empty test has to come before out[0] is read. 0x7F stays
    // 7F, 0x80 becomes 00 80.
    if (out.empty() || (out[0] & 0x80) != 0) out.insert(out.begin(), 0);
    return out;
  }

 private:
  BIGNUM* bn_;
};

namespace {

// Scratch space for one calculation. Each calculation makes its own, because a BN_CTX must not be
// used by two threads at once.
struct Ctx {
  BN_CTX* ctx = BN_CTX_new();
  Ctx() {
    if (!ctx) std::abort();
  }
  ~Ctx() { BN_CTX_free(ctx); }
};

const Number& prime() {
  static const Number* n = [] {
    auto* p = new Number();
    if (!BN_get_rfc3526_prime_3072(p->get())) std::abort();
    return p;
  }();
  return *n;
}

const Number& generator() {
  static const Number* g = [] {
    auto* p = new Number();
    BN_set_word(p->get(), 2);
    return p;
  }();
  return *g;
}

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void append(std::vector<std::uint8_t>& out, std::string_view text) { append(out, as_bytes(text)); }

std::unique_ptr<Number> hash_number(const std::vector<std::uint8_t>& data) {
  Sha256Digest d = sha256(data);
  return std::make_unique<Number>(d);
}

// The order of the arguments changes the result, so both sides must pass A, then B. For
// multiplier(), N fills 384 bytes with its top bit set and is hashed as 385 bytes, followed by the
// single byte 02.
std::unique_ptr<Number> hash_pair(const Number& a, const Number& b) {
  std::vector<std::uint8_t> data = a.padded();
  append(data, b.padded());
  return hash_number(data);
}

const Number& multiplier() {
  static const Number* k = hash_pair(prime(), generator()).release();
  return *k;
}

// The inner digest is appended as its full 32 bytes; going through Number would drop its leading
// zero bytes and change x.
std::unique_ptr<Number> secret_hash(std::string_view pool_name, std::string_view user_id, std::string_view password,
                                    const Number& salt) {
  std::string inner;
  inner.append(pool_name).append(user_id).append(":").append(password);
  Sha256Digest inner_hash = sha256(inner);
  std::vector<std::uint8_t> data = salt.padded();
  append(data, inner_hash);
  return hash_number(data);
}

std::unique_ptr<Number> mod_exp(const Number& base, const Number& exp) {
  Ctx c;
  auto out = std::make_unique<Number>();
  if (!BN_mod_exp(out->get(), base.get(), exp.get(), prime().get(), c.ctx)) std::abort();
  return out;
}

// True for 0 and also for N, 2N and so on, which from_hex lets through. With such an A the
// server's S would be 0 whatever the password.
bool zero_mod_n(const Number& value) {
  Ctx c;
  Number r;
  if (!BN_nnmod(r.get(), value.get(), prime().get(), c.ctx)) std::abort();
  return BN_is_zero(r.get());
}

std::optional<SessionKey> derive_key(const Number& S, const Number& u) {
  std::vector<std::uint8_t> ikm = S.padded();
  std::vector<std::uint8_t> salt = u.padded();
  static constexpr std::string_view kInfo = "Caldera Derived Key";
  SessionKey key{};
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> pctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                    &EVP_PKEY_CTX_free);
  // EVP_PKEY_derive takes the buffer size in len and writes back the number of bytes produced,
  // hence the final comparison.
  std::size_t len = key.size();
  if (!pctx || EVP_PKEY_derive_init(pctx.get()) <= 0 || EVP_PKEY_CTX_set_hkdf_md(pctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(pctx.get(), salt.data(), static_cast<int>(salt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(pctx.get(), ikm.data(), static_cast<int>(ikm.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(pctx.get(), reinterpret_cast<const unsigned char*>(kInfo.data()),
                                  static_cast<int>(kInfo.size())) <= 0 ||
      EVP_PKEY_derive(pctx.get(), key.data(), &len) <= 0 || len != key.size()) {
    std::abort();
  }
  OPENSSL_cleanse(ikm.data(), ikm.size());
  return key;
}

std::unique_ptr<Number> random_exponent() {
  // 128 bytes give an exponent of up to 1024 bits. The Number holds its own copy, so the buffer
  // can be wiped before returning.
  std::vector<std::uint8_t> bytes = crypto_random_bytes(128);
  auto n = std::make_unique<Number>(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return n;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string pool_name_of(std::string_view pool_id) {
  std::size_t at = pool_id.find('_');
  return std::string(at == std::string_view::npos ? pool_id : pool_id.substr(at + 1));
}

std::string timestamp(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d UTC %d", kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return buf;
}

std::optional<std::chrono::system_clock::time_point> parse_timestamp(std::string_view text) {
  if (text.size() > 40) return std::nullopt;
  std::string s(text);
  char day[4] = {}, month[4] = {}, zone[4] = {};
  int mday = 0, hour = 0, min = 0, sec = 0, year = 0, used = 0;
  // %3s leaves room for the terminator in the 4-byte arrays. %n does not count among the 8
  // conversions; comparing used with the length rejects trailing text such as "2024x".
  if (std::sscanf(s.c_str(), "%3s %3s %d %d:%d:%d %3s %d%n", day, month, &mday, &hour, &min, &sec, zone, &year,
                  &used) != 8 ||
      used != static_cast<int>(s.size()) || std::string_view(zone) != "UTC") {
    return std::nullopt;
  }
  int mon = -1;
  for (int i = 0; i < 12; ++i) {
    if (std::string_view(month) == kMonths[i]) mon = i;
  }
  if (mon < 0 || mday < 1 || mday > 31 || hour > 23 || min > 59 || sec > 60 || hour < 0 || min < 0 || sec < 0 ||
      year < 1970 || year > 9999) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon;
  tm.tm_mday = mday;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  // timegm normalises instead of failing: 31 Feb 2023 becomes 3 Mar 2023, so the day read back is
  // 3 and the text is refused. The weekday is checked against the calendar the same way.
  std::time_t t = timegm(&tm);
  std::tm back{};
  gmtime_r(&t, &back);
  if (std::string_view(day) != kDays[back.tm_wday] || back.tm_mday != mday) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

// The parts are joined without separators and the secret block goes in as raw bytes, so the
// verifying side must hash the very same timestamp text.
std::string password_claim_signature(const SessionKey& key, std::string_view pool_name, std::string_view user_id,
                                     std::span<const std::uint8_t> secret_block, std::string_view timestamp) {
  std::vector<std::uint8_t> message;
  append(message, pool_name);
  append(message, user_id);
  append(message, secret_block);
  append(message, timestamp);
  Sha256Digest mac = hmac_sha256(key, message);
  return base64_encode(mac);
}

std::string group_prime_hex() { return prime().hex(); }

Client::Client(std::string pool_name) : pool_name_(std::move(pool_name)) {
  do {
    a_ = random_exponent();
    A_ = mod_exp(generator(), *a_);
  } while (zero_mod_n(*A_));
}

// Members are initialised in the order the class declares them, so a_ is ready when A_ is computed
// from it.
Client::Client(std::string pool_name, std::span<const std::uint8_t> secret)
    : pool_name_(std::move(pool_name)), a_(std::make_unique<Number>(secret)), A_(mod_exp(generator(), *a_)) {}

// Defined here because destroying a unique_ptr<Number> needs the complete type, which the header
// only declares.
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

std::string Client::public_hex() const { return A_->hex(); }

// With the right password k * g^x equals the k * v that server_public added, so subtracting it
// leaves g^b. Toy numbers N=23, g=2, k=3, x=4, a=6, b=3, u=5: B is 10, k * g^x is 2, the base is 8
// and S = 8^26 mod 23 = 2. A wrong password is not detected here; it yields a different key.
std::optional<SessionKey> Client::session_key(std::string_view user_id, std::string_view password,
                                              std::string_view salt_hex, std::string_view server_public_hex) const {
  auto B = Number::from_hex(server_public_hex);
  auto salt = Number::from_hex(salt_hex);
  if (!B || !salt || zero_mod_n(*B)) return std::nullopt;
  auto u = hash_pair(*A_, *B);
  if (BN_is_zero(u->get())) return std::nullopt;
  auto x = secret_hash(pool_name_, user_id, password, *salt);
  // S = (B - k * g^x) ^ (a + u * x) mod N
  Ctx c;
  auto gx = mod_exp(generator(), *x);
  Number kgx, base, ux, exp, S;
  // BN_mod_sub brings a negative difference back into 0..N-1. The exponent a + u * x stays
  // unreduced, since reducing it mod N would change the power.
  if (!BN_mod_mul(kgx.get(), multiplier().get(), gx->get(), prime().get(), c.ctx) ||
      !BN_mod_sub(base.get(), B->get(), kgx.get(), prime().get(), c.ctx) ||
      !BN_mul(ux.get(), u->get(), x->get(), c.ctx) || !BN_add(exp.get(), a_->get(), ux.get()) ||
      !BN_mod_exp(S.get(), base.get(), exp.get(), prime().get(), c.ctx)) {
    std::abort();
  }
  return derive_key(S, *u);
}

Verifier make_verifier(std::string_view pool_name, std::string_view user_id, std::string_view password,
                       std::span<const std::uint8_t> salt) {
  // Leading zero bytes of the salt vanish in the Number: 00 12 is hashed as 12 and returned as
  // "12". Client::session_key reads the same number from that text, so x agrees.
  Number salt_number(salt);
  auto x = secret_hash(pool_name, user_id, password, salt_number);
  auto v = mod_exp(generator(), *x);
  return Verifier{salt_number.hex(), v->hex()};
}

namespace {

// B = k * v + g^b mod N
std::unique_ptr<Number> server_public(const Number& v, const Number& b) {
  Ctx c;
  auto gb = mod_exp(generator(), b);
  auto B = std::make_unique<Number>();
  Number kv;
  if (!BN_mod_mul(kv.get(), multiplier().get(), v.get(), prime().get(), c.ctx) ||
      !BN_mod_add(B->get(), kv.get(), gb->get(), prime().get(), c.ctx)) {
    std::abort();
  }
  return B;
}

}  // namespace

// If the verifier is not hex, b_ and B_ stay null as well, and the other methods detect this
// through B_. The loop redraws b_ when B_ is a multiple of N, which a client would refuse.
Server::Server(std::string_view verifier_hex) : v_(Number::from_hex(verifier_hex)) {
  if (!v_) return;
  do {
    b_ = random_exponent();
    B_ = server_public(*v_, *b_);
  } while (zero_mod_n(*B_));
}

Server::Server(std::string_view verifier_hex, std::span<const std::uint8_t> secret)
    : v_(Number::from_hex(verifier_hex)) {
  if (!v_) return;
  b_ = std::make_unique<Number>(secret);
  B_ = server_public(*v_, *b_);
}

Server::~Server() = default;
Server::Server(Server&&) noexcept = default;
Server& Server::operator=(Server&&) noexcept = default;

std::string Server::public_hex() const { return B_ ? B_->hex() : std::string(); }

// A non-null B_ implies that v_ and b_ are set. Continuing the client's toy numbers, A is 18 and v
// is 16: v^5 mod 23 is 6, the base is 18 * 6 mod 23 = 16, and S = 16^3 mod 23 = 2, the same as the
// client's.
std::optional<SessionKey> Server::session_key(std::string_view client_public_hex) const {
  if (!B_) return std::nullopt;
  auto A = Number::from_hex(client_public_hex);
  if (!A || zero_mod_n(*A)) return std::nullopt;
  auto u = hash_pair(*A, *B_);
  if (BN_is_zero(u->get())) return std::nullopt;
  // S = (A * v^u) ^ b mod N
  Ctx c;
  auto vu = mod_exp(*v_, *u);
  Number base, S;
  if (!BN_mod_mul(base.get(), A->get(), vu->get(), prime().get(), c.ctx) ||
      !BN_mod_exp(S.get(), base.get(), b_->get(), prime().get(), c.ctx)) {
    std::abort();
  }
  return derive_key(S, *u);
}

}  // namespace engine::srp
