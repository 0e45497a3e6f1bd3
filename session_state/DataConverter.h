/*
 * Converts a typed payload to its stored form for a save and back to a payload for a load,
 * reporting the outcome as a recorded step in the context. Each direction is a chain that stops at
 * its first failure, and a std::exception thrown on the way is recorded as DataFailed too. Only
 * the serializer calls and the typed holder need templates; compression, hashing and storage
 * checks sit in the private helpers, which see just the untyped context.
 */
#pragma once
// Payload to stored form and back: the serializer's text, gzip-compressed, with the digest of the
// compressed bytes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session_state/data_context.h"
#include "session_state/storage_utils.h"

namespace Quillfen::GameServices::SessionState::Internal {

class DataConverter {
 public:
  std::shared_ptr<IDataSerializer> Serializer;
  std::shared_ptr<ILogger> Logger;

  template <class T>
  std::string Serialize(const T& data) {
    // A missing serializer gives an empty string, which DataToStorage then reports as a failed
    // serialization.
    if (!Serializer) return {};
    return Serializer->Serialize(data);
  }
  template <class T>
  std::optional<T> Deserialize(std::string_view dataString) {
    if (!Serializer) return std::nullopt;
    return Serializer->template Deserialize<T>(dataString);
  }

  template <class T>
  void DataToStorage(IDataContext<T>& context) {
    const std::string prefix = StepPrefix(context.DataIndex(), "data to storage");
    try {
      DataInfo<T>* info = context.GetDataInfo();
      const T* payload = context.Payload();
      if (info == nullptr || !IsPayloadValid(payload))
        return UpdateResult(context, DataStatus::DataFailed, prefix, "data info is invalid");
      std::string text = Serialize(*payload);
      if (text.empty()) return UpdateResult(context, DataStatus::DataFailed, prefix, "serialization failed");
      // The limit applies to the text before compression, so an oversized record never gets a
      // stored form. A text of exactly the limit still passes.
      if (text.size() > Utils::MAX_PAYLOAD_TEXT_SIZE)
        return UpdateResult(context, DataStatus::DataFailed, prefix,
                            "serialized text of [" + std::to_string(text.size()) + "] bytes is over the record limit");
      // The holder takes over the text and the next step reads it from there, so `text` must not
      // be used after this line.
      info->SetDataString(std::move(text));
      FinishDataToStorage(context, prefix, *info->DataString());
    } catch (const std::exception& e) {
      UpdateResult(context, DataStatus::DataFailed, prefix, std::string("exception: ") + e.what());
    }
  }

  template <class T>
  void StorageToData(IDataContext<T>& context) {
    const std::string prefix = StepPrefix(context.DataIndex(), "storage to data");
    try {
      std::optional<std::string> text = StorageText(context, prefix);
      // StorageText has already recorded the reason when it gives none; recording again here would
      // add a second, vaguer failure.
      if (!text) return;
      DataInfo<T>* info = context.GetDataInfo();
      if (info == nullptr) return UpdateResult(context, DataStatus::DataFailed, prefix, "storage info is invalid");
      // Copied rather than moved, because Deserialize still reads the text below. The holder keeps
      // this text even when deserialization then fails.
      info->SetDataString(*text);
      std::optional<T> payload = Deserialize<T>(*text);
      if (!IsDataValid(payload)) return UpdateResult(context, DataStatus::DataFailed, prefix, "deserialization failed");
      info->SetData(std::move(payload));
      UpdateResult(context, DataStatus::Success, prefix, "conversion succeed");
    } catch (const std::exception& e) {
      UpdateResult(context, DataStatus::DataFailed, prefix, std::string("exception: ") + e.what());
    }
  }

 private:
  void FinishDataToStorage(IResultContext& context, const std::string& prefix, const std::string& text);
  // The decompressed text of the context's stored form, or none after recording the failure.
  std::optional<std::string> StorageText(IResultContext& context, const std::string& prefix);
  void UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix, const std::string& message);
};

}  // namespace Quillfen::GameServices::SessionState::Internal
