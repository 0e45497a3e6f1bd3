/*
 * Carries the payload-independent half of the conversion, so the header's templates only serialize
 * and deserialize. One direction compresses the text and hashes the result into the context's
 * storage; the other checks that storage, decompresses it and hands back text. Both record the
 * failures they detect in the context as DataFailed, while exceptions pass up to the catch blocks
 * of the calling templates.
 */
#include "session_state/DataConverter.h"

#include <vector>

#include "engine/support/digest.h"
#include "engine/support/text.h"

namespace Quillfen::GameServices::SessionState::Internal {

void DataConverter::UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix,
                                 const std::string& message) {
  RecordStep(context, Logger.get(), "DataConverter: ", prefix, status, message);
}

void DataConverter::FinishDataToStorage(IResultContext& context, const std::string& prefix, const std::string& text) {
  StorageInfo* storage = context.GetStorageInfo();
  if (storage == nullptr) return UpdateResult(context, DataStatus::DataFailed, prefix, "conversion failed");
  storage->RawData = Utils::CompressData(engine::as_bytes(text));
  // The digest covers the compressed bytes rather than the text, so ReadStorageFile can verify a
  // file without decompressing it.
  storage->Hash = Utils::ComputeHash(*storage->RawData);
  if (Utils::IsStorageInfoValid(storage))
    UpdateResult(context, DataStatus::Success, prefix, "conversion succeed");
  else
    UpdateResult(context, DataStatus::DataFailed, prefix, "conversion failed");
}

std::optional<std::string> DataConverter::StorageText(IResultContext& context, const std::string& prefix) {
  const StorageInfo* storage = context.GetStorageInfo();
  if (!Utils::IsStorageInfoValid(storage)) {
    UpdateResult(context, DataStatus::DataFailed, prefix, "storage info is invalid");
    return std::nullopt;
  }
  const std::vector<std::uint8_t> bytes = Utils::DecompressData(*storage->RawData);
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Bytes that are not UTF-8 read as the replacement character.
  std::string text = engine::utf8_valid(raw) ? std::string(raw) : engine::utf8_sanitize(raw);
  // Empty text counts as a failure here because DataToStorage refuses to store empty text in the
  // first place.
  if (text.empty()) {
    UpdateResult(context, DataStatus::DataFailed, prefix, "decompression failed");
    return std::nullopt;
  }
  return text;
}

}  // namespace Quillfen::GameServices::SessionState::Internal
