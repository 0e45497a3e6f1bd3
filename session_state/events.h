/*
 * Turns the finished state of a save or load context into at most one analytics event. A save is
 * reported only when it failed, with its step lines as the message. A load picks its event by the
 * final status and, on success, by whether the context held a record to compare with. Both
 * functions only read the context, so they belong after the last step has recorded its result.
 */
#pragma once
// The analytics events of saves and loads.
#include <string>
#include <string_view>

#include "engine/support/boxed.h"
#include "engine/support/digest.h"
#include "session_state/data_context.h"
#include "session_state/storage.h"

namespace Quillfen::GameServices::SessionState::Internal {

namespace detail {
// The text with every absolute path cut down to its last name: the device's folders do not
// leave it in analytics.
inline std::string FileNamesOnly(const std::string& text) {
  // The colon ends a path too, so in "/data/a.dat: denied" the reason after the name survives.
  auto ends_path = [](char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == ')' || c == ':' || c == ',' || c == '\'' || c == '"';
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A slash opens a path only at the start of the text or after a separator, so "read/write" is
    // copied unchanged while "(/data/s/a.dat)" becomes "(a.dat)".
    const bool starts_path = text[i] == '/' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                                                text[i - 1] == '\'' || text[i - 1] == '"' || text[i - 1] == '\n');
    if (!starts_path) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !ends_path(text[end])) ++end;
    const std::string_view path(text.data() + i, end - i);
    const std::size_t slash = path.find_last_of('/');
    // The path begins with a slash, so one is always found; a path that ends in a slash leaves
    // nothing.
    out += path.substr(slash + 1);
    i = end;
  }
  return out;
}
}  // namespace detail

// "session_state_save_failed" with "error_message" for a failed save (the step lines, with file
// names in place of paths); nothing otherwise.
template <class T>
void ReportLocalSaveResult(IEventReporter* eventReporter, const SaveContext<T>* context) {
  if (eventReporter == nullptr || context == nullptr) return;
  if (!IsFailed(context->ResultStatus())) return;
  engine::BoxedMap data;
  data.set("error_message", detail::FileNamesOnly(context->ResultMessage()));
  eventReporter->SendEvent("session_state_save_failed", data);
}

namespace detail {
// No attempt (null pointer) and an attempt without a digest both give a null value.
inline engine::Boxed HexOrNone(const std::optional<std::vector<std::uint8_t>>* bytes) {
  if (bytes == nullptr || !bytes->has_value()) return nullptr;
  return engine::to_hex_lower(**bytes);
}
inline engine::Boxed TextOrNone(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}
}  // namespace detail

template <class T>
void ReportLoadResult(IEventReporter* eventReporter, const LoadContext<T>* context) {
  if (eventReporter == nullptr || context == nullptr) return;
  const auto* attempt = context->CurrentAttempt();
  switch (context->ResultStatus()) {
    case DataStatus::VerificationFailed: {
      engine::BoxedMap data;
      data.set("file_name", detail::TextOrNone(context->FileName()));
      data.set("file_timestamp", Utils::ToTimestamp(context->FileTime()));
      data.set("failure_reason", context->ResultMessage());
      data.set("stored_hash", detail::HexOrNone(attempt ? &attempt->Storage.Hash : nullptr));
      data.set("computed_hash", detail::HexOrNone(context->ComputedHash()));
      eventReporter->SendEvent("Session_state_verification_failed", data);
      return;
    }
    case DataStatus::Cancelled:
      eventReporter->SendEvent("session_state_restore_from_main", engine::BoxedMap{});
      return;
    case DataStatus::Success: {
      // A success without a present payload, such as a value type equal to its default, sends
      // nothing.
      if (attempt == nullptr || !IsDataInfoValid(attempt->Info.get())) return;
      if (context->ComparisonData().has_value()) {
        eventReporter->SendEvent("session_state_restore_from_storage", engine::BoxedMap{});
        return;
      }
      engine::BoxedMap data;
      data.set("file_name", detail::TextOrNone(context->FileName()));
      data.set("file_timestamp", Utils::ToTimestamp(context->FileTime()));
      // This counts attempts rather than naming a slot: 1 when the first file loaded, 3 when two
      // others were tried before it.
      data.set("progress_file_index", context->AttemptedCount());
      eventReporter->SendEvent("session_state_load_success", data);
      return;
    }
    // DataFailed, FileFailed and Exception end here.
    default: {
      engine::BoxedMap data;
      data.set("total_files_found", context->TotalFileCount);
      eventReporter->SendEvent("session_state_load_failed", data);
      return;
    }
  }
}

}  // namespace Quillfen::GameServices::SessionState::Internal
