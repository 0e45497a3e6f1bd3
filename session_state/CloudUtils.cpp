/*
 * Moves the player's record between memory and the server, and packs and unpacks the zip archive
 * it travels in. The base address comes from the service configuration; PutAsync adds the file
 * name, checksum and profile parameters to it and sends the archive. Reading back takes two
 * exchanges: FetchDescriptorAsync gets a descriptor text, then GetBytesAsync downloads an archive
 * from a link the caller supplies. The static methods share no mutable state, so data passes
 * between them through the caller. The network calls turn exceptions into empty results, while
 * building an archive or listing its names throws.
 */
#include "session_state/CloudUtils.h"

#include <zip.h>

#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>

#include "engine/support/base64.h"
#include "engine/support/digest.h"
#include "engine/support/log.h"
#include "engine/support/text.h"
#include "game_services/core/Response.h"
#include "game_services/core/ServiceConfiguration.h"
#include "game_services/net/HttpRequest.h"
#include "game_services/net/Network.h"

namespace Quillfen::GameServices::SessionState::Internal {

namespace {

using Core::Support::HttpRequest;
using Core::Support::Method;
using Core::Support::Network;
namespace R = Core::Response;

// Does nothing without a logger, so callers can pass a null one.
void Log(const std::shared_ptr<ILogger>& logger, LogLevel level, const std::string& message) {
  if (logger) logger->Log(level, message);
}

// A libzip archive over bytes held by the caller, closed (discarding changes) on scope exit.
class ReadArchive {
 public:
  // The source borrows the bytes (the 0 tells libzip not to free them), so the vector must outlive
  // this object and stay unchanged. A throwing constructor never reaches the destructor, so each
  // failure path here releases what it has opened so far.
  explicit ReadArchive(const CloudUtils::Bytes& bytes) {
    if (bytes.size() > CloudUtils::MaxArchiveBytes) throw std::runtime_error("archive over its size cap");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
      zip_error_fini(&error);
      throw std::runtime_error("cannot read archive bytes");
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive_) {
      // libzip takes over the source only when the open succeeds; after a failed open it must
      // still be freed here.
      zip_source_free(source);
      // The message is copied before zip_error_fini, which releases the text it points to.
      std::string what = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error("not a zip archive: " + what);
    }
    zip_error_fini(&error);
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    // An archive of 1024 entries passes and one of 1025 is refused. The archive is already open
    // here, so it has to be discarded before the throw.
    if (count < 0 || static_cast<std::size_t>(count) > CloudUtils::MaxEntryCount) {
      zip_discard(archive_);
      throw std::runtime_error("archive has too many entries");
    }
    count_ = static_cast<std::size_t>(count);
  }
  ~ReadArchive() { zip_discard(archive_); }
  // A copy would hold the same handle, and the two destructors would discard it twice.
  ReadArchive(const ReadArchive&) = delete;
  ReadArchive& operator=(const ReadArchive&) = delete;

  std::size_t size() const { return count_; }
  std::string name(std::size_t index) const {
    // Raw mode returns the stored name bytes without guessing or converting an encoding, so
    // comparing names is an exact byte match.
    const char* n = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (!n) throw std::runtime_error("unreadable entry name");
    return n;
  }
  // The entry's bytes, read to its end however large it claims to be, up to the cap.
  std::string read(std::size_t index) const {
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) throw std::runtime_error(std::string("cannot open entry: ") + zip_strerror(archive_));
    std::string out;
    char buffer[16384];
    for (;;) {
      zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
      if (n < 0) {
        // The error text belongs to the open entry, so it is copied before the entry is closed.
        std::string what = zip_file_strerror(file);
        zip_fclose(file);
        throw std::runtime_error("damaged entry: " + what);
      }
      if (n == 0) break;
      // Checked before appending, so the text never grows past the cap. With full 16384-byte
      // reads, 512 of them reach exactly 8 MiB and are accepted; one more byte throws.
      if (out.size() + static_cast<std::size_t>(n) > CloudUtils::MaxEntryBytes) {
        zip_fclose(file);
        throw std::runtime_error("entry over its size cap");
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    if (zip_fclose(file) != 0) throw std::runtime_error("damaged entry");
    return out;
  }

 private:
  zip_t* archive_ = nullptr;
  std::size_t count_ = 0;
};

bool is_http_address(const std::string& url) {
  std::string lower = engine::ascii_lower(url);
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

// None means the JSON is not an object. A missing or non-text address still gives a Configuration,
// but with an empty address, which IsValid then rejects.
std::optional<CloudUtils::Configuration> CloudUtils::Configuration::FromJson(const engine::Json& json) {
  if (!json.is_object()) return std::nullopt;
  Configuration c;
  auto it = json.find("gameServicesUrl");
  if (it != json.end() && it->is_string()) c.gameServicesUrl = it->get<std::string>();
  return c;
}

std::optional<CloudUtils::Configuration> CloudUtils::GetServiceConfig() {
  using Core::Support::ConfigurationLookup;
  using Core::Support::ServiceConfiguration;
  static const Core::Support::ConfigurationLookupTexts texts{
      "[CloudProvider] using configuration from '",
      std::string("[CloudProvider] configuration from '"),
      "' is missing required fields",
      std::string("[CloudProvider] no valid service configuration found (gameServicesUrl not configured)"),
      "[CloudProvider] configuration from '",
      "' is not valid JSON",
  };
  engine::log::info("[CloudProvider] looking for service configuration");
  ConfigurationLookup found = ServiceConfiguration::FindSection(
      [](const engine::Json& j) {
        // The parsed value only decides whether a section is accepted and is then dropped, which
        // is why the chosen record is parsed again below.
        auto c = Configuration::FromJson(j);
        return c && c->IsValid();
      },
      texts);
  if (found.outcome != ConfigurationLookup::Outcome::Found) return std::nullopt;
  return Configuration::FromJson(found.record);
}

std::string CloudUtils::BaseUrlOf(const std::string& gameServicesUrl) {
  std::string url = gameServicesUrl;
  // Adds the slash only when it is missing, so "host" and "host/" both give "host/v1/player/data".
  if (url.empty() || url.back() != '/') url += '/';
  return url + "v1/player/data";
}

std::optional<std::string> CloudUtils::GetBaseURL() {
  auto config = GetServiceConfig();
  if (!config) return std::nullopt;
  return BaseUrlOf(config->gameServicesUrl);
}

std::string CloudUtils::UploadAddress(const std::string& baseUrl, const std::string& fileName,
                                      const std::string& checksumBase64, const PlayerProperties& playerProfile) {
  // Base64 may contain '+', '/' and '=', which have their own meaning in a query; escaping turns
  // "a+b=" into "a%2Bb%3D". The base must not already have a query, since the '?' is added here.
  std::string address = baseUrl + "?filename=" + EscapeUrl(fileName) + "&checksum=" + EscapeUrl(checksumBase64);
  for (const auto& [key, value] : playerProfile) address += "&" + EscapeUrl(key) + "=" + EscapeUrl(value);
  return address;
}

// The parameters are taken by value because the coroutine suspends during the request, and
// references to a caller's temporaries could dangle by then. An empty reply text is still a
// success; only none means failure.
engine::Task<std::optional<std::string>> CloudUtils::PutAsync(std::string baseUrl, std::string fileName,
                                                              std::string checksumBase64, Bytes binaryData,
                                                              PlayerProperties playerProfile,
                                                              std::shared_ptr<ILogger> logger) {
  try {
    if (fileName.empty()) fileName = "debug.zip";
    // Must come before the body is moved into the request, or the checksum would be taken over an
    // emptied vector. If there are no bytes, the checksum stays empty.
    if (checksumBase64.empty()) checksumBase64 = ComputeSha1Base64(binaryData);
    HttpRequest request(Method::Put, UploadAddress(baseUrl, fileName, checksumBase64, playerProfile), TimeoutSeconds);
    request.WithBody(std::move(binaryData), "application/octet-stream").WithAuthentication().WithAppStoreHeaders();
    R::ResponsePtr<std::string> reply = co_await Network::RequestString(std::move(request));
    if (auto* ok = R::AsSuccess(reply)) {
      Log(logger, LogLevel::Info,
          "[CloudProvider] Upload success. Status: " + std::to_string(ok->HttpStatusCode) +
              ", Response bytes: " + std::to_string(ok->Data.size()));
      co_return ok->Data;
    }
    if (auto* failed = R::AsFailure(reply)) {
      Log(logger, LogLevel::Warning,
          "[CloudProvider] PUT failed. Status: " + std::to_string(failed->HttpStatusCode) + ", Body: " + failed->Error);
    }
    co_return std::nullopt;
  } catch (const std::exception& e) {
    Log(logger, LogLevel::Warning, std::string("[CloudProvider] PutAsync exception: ") + e.what());
    co_return std::nullopt;
  }
}

engine::Task<CloudUtils::DescriptorReply> CloudUtils::FetchDescriptorAsync(std::string url,
                                                                          std::shared_ptr<ILogger> logger) {
  DescriptorReply out;
  try {
    HttpRequest request(Method::Get, std::move(url), 0);
    request.WithAuthentication().WithAppStoreHeaders();
    R::ResponsePtr<std::string> reply = co_await Network::RequestString(std::move(request));
    if (auto* ok = R::AsSuccess(reply)) {
      out.text = ok->Data;
    } else if (auto* failed = R::AsFailure(reply)) {
      // A 404 counts as an answer: its body becomes the text, so Answered() is true and the caller
      // can tell "no record stored" from a failed request. Other failures, such as a 500, leave
      // the text none.
      out.noRecord = failed->HttpStatusCode == 404;
      Log(logger, LogLevel::Warning,
          std::string(out.noRecord ? "[CloudProvider] GET [No Data]. Status: " : "[CloudProvider] GET failed. Status: ") +
              std::to_string(failed->HttpStatusCode) + " Body: " + failed->Error);
      if (out.noRecord) out.text = failed->Error;
    }
  } catch (const std::exception& e) {
    Log(logger, LogLevel::Warning, std::string("[CloudProvider] GetTextAsync exception: ") + e.what());
    // Drops anything filled in before the exception, so the caller sees a plain unanswered
    // request.
    out = DescriptorReply{};
  }
  co_return out;
}

// Drops the noRecord flag, so a 404 body and a stored descriptor look alike here; a caller that
// must tell them apart uses FetchDescriptorAsync.
engine::Task<std::optional<std::string>> CloudUtils::GetTextAsync(std::string url, std::shared_ptr<ILogger> logger) {
  DescriptorReply reply = co_await FetchDescriptorAsync(std::move(url), std::move(logger));
  co_return reply.text;
}

engine::Task<std::optional<CloudUtils::Bytes>> CloudUtils::GetBytesAsync(std::string url,
                                                                        std::shared_ptr<ILogger> logger) {
  try {
    Log(logger, LogLevel::Debug, "[CloudProvider] Downloading Linked File -> GET " + RedactUrl(url));
    // Both this check and the log line above read the url, so they have to come before it is moved
    // into the request.
    if (!is_http_address(url)) {
      Log(logger, LogLevel::Warning, "[CloudProvider] File download refused: only http and https links are fetched.");
      co_return std::nullopt;
    }
    HttpRequest request(Method::Get, std::move(url), 0);
    Network::Retriever<Bytes> retriever = [](const engine::net::WebRequest& web) { return web.downloaded(); };
    // The link carries its own access: no bearer token and no app-store headers go with it.
    auto web_request = Network::MakeWebRequest(request);
    web_request->set_max_redirects(MaxRedirects);
    co_await Core::Support::NetworkExtensions::ToTask(*web_request);
    if (web_request->result() != engine::net::WebResult::Success) co_return std::nullopt;
    const std::int64_t status = web_request->response_code();
    // A finished transfer can still carry an error page, so only 200 to 299 counts as an archive.
    if (status < 200 || status > 299) {
      Log(logger, LogLevel::Warning, "[CloudProvider] File download failed. Status: " + std::to_string(status));
      co_return std::nullopt;
    }
    if (web_request->downloaded().size() > MaxArchiveBytes) {
      Log(logger, LogLevel::Warning,
          "[CloudProvider] File download refused: " + std::to_string(web_request->downloaded().size()) +
              " bytes is over the cap of " + std::to_string(MaxArchiveBytes));
      co_return std::nullopt;
    }
    co_return retriever(*web_request);
  } catch (const std::exception& e) {
    Log(logger, LogLevel::Warning, std::string("[CloudProvider] GetBytesAsync exception: ") + e.what());
    co_return std::nullopt;
  }
}

// Duplicates are looked for before any libzip object exists, so that throw has nothing to release.
// Empty names are left out of the check because the loop below logs and skips them.
CloudUtils::Bytes CloudUtils::CreateZipFromEntries(const ZipEntries& entries, const std::shared_ptr<ILogger>& logger) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : entries)
    if (!name.empty() && !names.insert(name).second) throw std::invalid_argument("duplicate zip entry name: " + name);

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) {
    zip_error_fini(&error);
    throw std::runtime_error("cannot create archive buffer");
  }
  // Closing the archive gives up its reference to the buffer. This extra one keeps the buffer
  // alive so the finished bytes can be read back afterwards.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  auto fail = [&](const std::string& what) {
    // The message is built first, because zip_strerror's text belongs to the archive that is
    // discarded next.
    std::string message = what + (archive ? std::string(": ") + zip_strerror(archive) : std::string());
    if (archive) zip_discard(archive);
    zip_source_free(target);
    throw std::runtime_error(message);
  };
  if (!archive) fail("cannot open archive for writing");
  for (const auto& [name, bytes] : entries) {
    if (name.empty()) {
      Log(logger, LogLevel::Error, "[CloudProvider] Invalid zip entry name.");
      continue;
    }
    // The bytes stay alive in `entries` until the archive is closed below.
    zip_source_t* source = zip_source_buffer(archive, bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0);
    if (!source) fail("cannot add entry " + name);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over the source only on success, so a refused one is freed here before
      // the shared cleanup.
      zip_source_free(source);
      fail("cannot add entry " + name);
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0)
      fail("cannot set compression of " + name);
  }
  // Entry bytes are read and compressed only during this call. On failure the archive stays open,
  // so the cleanup may still discard it.
  if (zip_close(archive) != 0) fail("cannot write archive");
  // A successful close has freed the handle; clearing it keeps a later failure from using or
  // discarding it again.
  archive = nullptr;

  Bytes out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) fail("cannot read written archive");
  out.resize(static_cast<std::size_t>(st.size));
  zip_int64_t read = out.empty() ? 0 : zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  // Checked after the buffer is released, so the throw leaks nothing. A short read counts as a
  // failure, so a truncated archive is never returned.
  if (read < 0 || static_cast<std::size_t>(read) != out.size()) throw std::runtime_error("cannot read written archive");
  return out;
}

std::vector<std::string> CloudUtils::EnumerateZipEntryNames(const Bytes& zipBytes) {
  std::vector<std::string> names;
  if (zipBytes.empty()) return names;
  ReadArchive archive(zipBytes);
  names.reserve(archive.size());
  for (std::size_t i = 0; i < archive.size(); ++i) names.push_back(archive.name(i));
  return names;
}

// Opens the archive anew on each call and returns the first entry with this name. An entry that
// exists but is empty gives an empty text, not none.
std::optional<std::string> CloudUtils::ExtractEntryAsUtf8(const Bytes& zipBytes, const std::string& entryName,
                                                          const std::shared_ptr<ILogger>& logger) {
  if (zipBytes.empty() || entryName.empty()) return std::nullopt;
  try {
    ReadArchive archive(zipBytes);
    for (std::size_t i = 0; i < archive.size(); ++i) {
      if (archive.name(i) != entryName) continue;
      std::string text = archive.read(i);
      // For example, the bytes EF BB BF 7B 7D become "{}". The mark still counts towards the
      // entry's size cap.
      if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
      return text;
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    Log(logger, LogLevel::Warning,
        "[CloudProvider] Failed to extract entry '" + entryName + "' from zip: " + e.what());
    return std::nullopt;
  }
}

// No bytes give an empty text rather than the digest of nothing. Otherwise the 20-byte digest
// becomes 28 characters, the last one '='.
std::string CloudUtils::ComputeSha1Base64(const Bytes& data) {
  if (data.empty()) return {};
  engine::Sha1Digest digest = engine::sha1(std::span<const std::uint8_t>(data.data(), data.size()));
  return engine::base64_encode(std::span<const std::uint8_t>(digest.data(), digest.size()));
}

std::string CloudUtils::EscapeUrl(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // The byte must be unsigned: a negative char would make the shift below index outside the hex
  // table. Text is escaped byte by byte, so a space becomes "%20" and the two UTF-8 bytes C3 A9
  // become "%C3%A9".
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string CloudUtils::RedactUrl(const std::string& url) {
  // Cuts at whichever of '?' and '#' comes first, so "host/a?sig=1" is logged as "host/a?...". The
  // "?..." shows that something was removed, even when it was only a fragment.
  std::size_t cut = url.find_first_of("?#");
  return cut == std::string::npos ? url : url.substr(0, cut) + "?...";
}

}  // namespace Quillfen::GameServices::SessionState::Internal
