#pragma once
// The transport of the cloud save: finds the address of the player's stored record, uploads the
// record archive, fetches the record's descriptor and the archive it links to, and builds and
// reads the archive ("data.zip") in memory. Each call is one exchange or one archive operation;
// outcomes come back as values.
//
// Archives are read defensively: entries are found by their exact name, and every archive,
// entry and download has a size cap, so a damaged or hostile archive (a zip bomb) is refused
// rather than unpacked. The archive link is fetched without authorization, over http or https
// only, and is never logged with its query (which carries the link's signature).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/task.h"
#include "engine/support/json.h"
#include "game_services/core/support/IServiceConfiguration.h"
#include "session_state/cloud.h"
#include "session_state/interfaces.h"

namespace Quillfen::GameServices::SessionState::Internal {

class CloudUtils {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Entry names and their bytes, in the order they are written.
  using ZipEntries = std::vector<std::pair<std::string, Bytes>>;

  static constexpr int TimeoutSeconds = 5;
  static constexpr std::size_t MaxArchiveBytes = 16u << 20;   // a download or an archive read
  static constexpr std::size_t MaxEntryBytes = 8u << 20;      // one unpacked entry
  static constexpr std::size_t MaxEntryCount = 1024;
  static constexpr int MaxRedirects = 3;                      // following the archive link

  struct Configuration : Core::Support::IServiceConfiguration {
    std::string gameServicesUrl;
    bool IsValid() const override { return !gameServicesUrl.empty(); }
    static std::optional<Configuration> FromJson(const engine::Json& json);
  };

  static std::optional<Configuration> GetServiceConfig();
  static std::optional<std::string> GetBaseURL();
  // The record address under a game-server address: "<url>/v1/player/data".
  static std::string BaseUrlOf(const std::string& gameServicesUrl);

  static engine::Task<std::optional<std::string>> PutAsync(std::string baseUrl, std::string fileName,
                                                           std::string checksumBase64, Bytes binaryData,
                                                           PlayerProperties playerProfile,
                                                           std::shared_ptr<ILogger> logger);
  // The descriptor request's outcome: answered (2xx, or 404 = the server holds no record) with
  // the reply text, or not answered (text none).
  struct DescriptorReply {
    bool noRecord = false;
    std::optional<std::string> text;
    bool Answered() const { return text.has_value(); }
  };
  static engine::Task<DescriptorReply> FetchDescriptorAsync(std::string url, std::shared_ptr<ILogger> logger);
  // The descriptor: the reply text; on 404 (no record) the reply body; none on failure.
  static engine::Task<std::optional<std::string>> GetTextAsync(std::string url, std::shared_ptr<ILogger> logger);
  // The archive at a descriptor's link; none on failure, for a scheme other than http or https
  // and for a body over MaxArchiveBytes.
  static engine::Task<std::optional<Bytes>> GetBytesAsync(std::string url, std::shared_ptr<ILogger> logger);
  // The upload address: base URL with filename, checksum and the profile parameters, each key
  // and value escaped.
  static std::string UploadAddress(const std::string& baseUrl, const std::string& fileName,
                                   const std::string& checksumBase64, const PlayerProperties& playerProfile);

  // Deflate at the best level, entries in the given order. Throws std::invalid_argument for a
  // repeated name and std::runtime_error when the archive cannot be written.
  static Bytes CreateZipFromEntries(const ZipEntries& entries, const std::shared_ptr<ILogger>& logger);
  // Entry names in archive order; empty for no bytes. Throws std::runtime_error for bytes that
  // are not a readable archive or exceed the caps.
  static std::vector<std::string> EnumerateZipEntryNames(const Bytes& zipBytes);
  // The text of the entry with exactly this name (a UTF-8 byte-order mark dropped); none when
  // there is none, or (logged) when the archive or entry cannot be read or is over its cap.
  static std::optional<std::string> ExtractEntryAsUtf8(const Bytes& zipBytes, const std::string& entryName,
                                                       const std::shared_ptr<ILogger>& logger);

  static std::string ComputeSha1Base64(const Bytes& data);
  static std::string EscapeUrl(const std::string& value);
  // The address without its query and fragment, for log lines.
  static std::string RedactUrl(const std::string& url);
};

}  // namespace Quillfen::GameServices::SessionState::Internal
