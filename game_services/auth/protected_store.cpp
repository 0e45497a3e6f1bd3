/*
 * Keeps named secrets in memory and stores them as one JSON object, encrypted with AES-256-GCM
 * under a random key in a file of its own. The first access loads the key and then the sealed
 * file; after that, reads and changes touch only the in-memory map, and changes reach the disk
 * only through Save(). One mutex guards the shared state, and each public operation on the values
 * holds it from start to end. Sealing and opening are separate functions that share one byte
 * layout.
 */
#include "game_services/auth/protected_store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/crypto_random.h"
#include "engine/support/json.h"
#include "engine/support/log.h"

namespace Quillfen::GameServices::Internal::Auth {

namespace {

// The sealed layout is this marker (5 bytes), the nonce (12), the tag (16) and then the
// ciphertext, which is as long as the plaintext. The header is thus 33 bytes, and a 10-byte text
// seals to 43.
constexpr std::uint8_t kMagic[] = {'F', 'W', 'P', 'S', 1};
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;
constexpr std::size_t kKey = 32;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

struct Store {
  std::mutex mutex;
  bool loaded = false;
  // True while memory holds something the file does not; Save() writes nothing when it is false.
  bool dirty = false;
  std::vector<std::uint8_t> key;
  std::map<std::string, std::string, std::less<>> values;
};

Store& store() {
  static Store s;
  return s;
}

// Reads the installation key, or makes one (mode 0600, written whole before it is used).
std::optional<std::vector<std::uint8_t>> load_or_make_key(bool& made) {
  made = false;
  std::filesystem::path path = ProtectedStore::key_path();
  if (std::optional<std::vector<std::uint8_t>> bytes = engine::read_all_bytes(path)) {
    // A key of another length cannot be used and is replaced. Whatever was sealed under the
    // earlier key then fails to open, and the store starts empty.
    if (bytes->size() == kKey) return bytes;
    engine::log::warning("ProtectedStore: the key file has the wrong size; making a new key");
  }
  if (!engine::ensure_directory(path.parent_path())) return std::nullopt;
  std::vector<std::uint8_t> key = engine::crypto_random_bytes(kKey);
  std::filesystem::path temp = path;
  temp += ".tmp";
  ::unlink(temp.c_str());
  // O_EXCL refuses an existing file, which is why a leftover temporary file is removed first. The
  // mode is given at creation, so the key is at no moment readable by others.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  // A short write counts as a failure. The data is flushed before the rename, so the final name
  // never stands for a half-written key.
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  // close() comes first in the expression so that the descriptor is released even when the write
  // failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  made = true;
  return key;
}

// The caller must hold s.mutex. It is not recursive, so nothing called from here may go through
// the locking ProtectedStore operations; key_path() and file_path() take no lock.
void load_locked(Store& s) {
  if (s.loaded) return;
  // Set before the work, so a failed load is not tried again on every access. With no key, the
  // values live in memory and Save() returns false once something has changed.
  s.loaded = true;
  bool made = false;
  std::optional<std::vector<std::uint8_t>> key = load_or_make_key(made);
  if (!key) {
    engine::log::error("ProtectedStore: could not read or make the installation key; secrets are kept in memory only");
    return;
  }
  s.key = std::move(*key);
  std::optional<std::vector<std::uint8_t>> sealed = engine::read_all_bytes(ProtectedStore::file_path());
  // No sealed file is the normal first run: empty, with nothing to write.
  if (!sealed) return;
  std::optional<std::string> plain = open_protected(s.key, *sealed);
  std::optional<engine::Json> json = plain ? engine::parse_json(*plain) : std::nullopt;
  if (plain) OPENSSL_cleanse(plain->data(), plain->size());
  if (!json || !json->is_object()) {
    engine::log::warning("ProtectedStore: the stored secrets could not be read (damaged or tampered); starting empty");
    // Marked as changed so that the next Save() replaces the unreadable file even if no value was
    // set.
    s.dirty = true;
    return;
  }
  for (const auto& [k, v] : json->items()) {
    if (v.is_string()) s.values[k] = v.get<std::string>();
  }
}

}  // namespace

// The result can be opened only with the same 32-byte key. A wrong key length or a cipher failure
// ends the process, so no caller can go on with unsealed or half-sealed data.
std::vector<std::uint8_t> seal_protected(std::span<const std::uint8_t> key, std::string_view plaintext) {
  if (key.size() != kKey) std::abort();
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  // GCM needs a different nonce for each message under one key; repeating one would break its
  // protection. So each seal draws a new one, and sealing the same text twice gives different
  // bytes.
  std::vector<std::uint8_t> nonce = engine::crypto_random_bytes(kNonce);
  out.insert(out.end(), nonce.begin(), nonce.end());
  // The tag is known only after encryption, so its place is left open: it starts at 5 + 12 = 17
  // and the ciphertext at 33.
  std::size_t tag_at = out.size();
  out.resize(out.size() + kTag + plaintext.size());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  int aad_len = 0;
  // The order matters: key and nonce, then the marker as authenticated but unencrypted data, then
  // the text, and the tag only after the final step. Opening must pass the same marker bytes, or
  // the tag will not match.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &aad_len, out.data(), static_cast<int>(sizeof kMagic)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + tag_at + kTag, &len,
                        reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + tag_at + kTag + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + tag_at) != 1) {
    std::abort();
  }
  return out;
}

// Returns the text only when the tag proves that key, marker, nonce and ciphertext belong
// together; otherwise nullopt, without telling the cause. Exactly 33 bytes is valid input and
// opens to an empty text.
std::optional<std::string> open_protected(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed) {
  constexpr std::size_t header = sizeof kMagic + kNonce + kTag;
  if (key.size() != kKey || sealed.size() < header ||
      !std::equal(std::begin(kMagic), std::end(kMagic), sealed.begin())) {
    return std::nullopt;
  }
  const std::uint8_t* nonce = sealed.data() + sizeof kMagic;
  const std::uint8_t* tag = nonce + kNonce;
  std::span<const std::uint8_t> cipher = sealed.subspan(header);
  std::string plain(cipher.size(), '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  int aad_len = 0;
  // The update step already writes decrypted bytes, but they are unproven until the final step has
  // checked the tag, which must be set before it. On failure they are wiped and not returned.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &aad_len, sealed.data(), static_cast<int>(sizeof kMagic)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher.data(),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, const_cast<std::uint8_t*>(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

std::string ProtectedStore::GetString(std::string_view key, std::string_view default_value) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  load_locked(s);
  auto it = s.values.find(key);
  return it == s.values.end() ? std::string(default_value) : it->second;
}

void ProtectedStore::SetString(std::string_view key, std::string_view value) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  load_locked(s);
  auto it = s.values.find(key);
  // Setting the value already held leaves dirty alone, so a following Save() does not rewrite the
  // file.
  if (it != s.values.end() && it->second == value) return;
  s.values[std::string(key)] = std::string(value);
  s.dirty = true;
}

bool ProtectedStore::HasKey(std::string_view key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  load_locked(s);
  return s.values.find(key) != s.values.end();
}

void ProtectedStore::DeleteKey(std::string_view key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  load_locked(s);
  auto it = s.values.find(key);
  if (it == s.values.end()) return;
  s.values.erase(it);
  s.dirty = true;
}

bool ProtectedStore::Save() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  load_locked(s);
  if (!s.dirty) return true;
  // seal_protected aborts on a wrong key length, so a store without a key has to stop here with
  // false.
  if (s.key.size() != kKey) return false;
  engine::Json json = engine::Json::object();
  for (const auto& [k, v] : s.values) json[k] = v;
  std::string plain = engine::to_json_text(json);
  std::vector<std::uint8_t> sealed = seal_protected(s.key, plain);
  OPENSSL_cleanse(plain.data(), plain.size());
  std::filesystem::path path = file_path();
  if (!engine::ensure_directory(path.parent_path())) return false;
  engine::FileResult written = engine::write_file_atomic(path, sealed);
  if (!written) {
    engine::log::error("ProtectedStore: could not write the stored secrets: " + written.error);
    return false;
  }
  ::chmod(path.c_str(), 0600);
  // Cleared only after the write succeeded, so a later Save() tries again after a failure.
  s.dirty = false;
  return true;
}

std::filesystem::path ProtectedStore::file_path() {
  return engine::Paths::persistent_data_path() / "protected_store.bin";
}
std::filesystem::path ProtectedStore::key_path() {
  return engine::Paths::persistent_data_path() / "protected_store.key";
}

// Forgets the state in memory but leaves both files, so the next access loads again as after a
// restart. Changes not yet saved are lost.
void ProtectedStore::reset_for_tests() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.loaded = false;
  s.dirty = false;
  OPENSSL_cleanse(s.key.data(), s.key.size());
  s.key.clear();
  s.values.clear();
}

}  // namespace Quillfen::GameServices::Internal::Auth
