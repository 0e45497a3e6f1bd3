/*
 * Records native calls, messages and settings changes as JSON entries, writing each to an optional
 * file and keeping the latest ones in memory. The record methods shape an entry and pass it to
 * append, which stamps it with a sequence number, frame and time before storing it. The queries
 * filter the kept entries alone, so a call that has dropped out of memory no longer shows up in
 * them.
 */
#include "stand_ins/native/native_journal.h"

#include "engine/core/engine.h"
#include "engine/support/log.h"
#include "stand_ins/native/native_objects.h"

namespace stand_ins {

using engine::OrderedJson;
using engine::native::NativeValue;

// A tail of 0 is raised to 1, so the newest entry can always be read back.
NativeJournal::NativeJournal(const std::filesystem::path& file, std::size_t tail) : tail_(tail == 0 ? 1 : tail) {
  if (file.empty()) return;
  file_.open(file, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file_) engine::log::error("NativeStandIn: cannot write the journal " + file.string() + "; keeping it in memory only");
}

OrderedJson NativeJournal::to_json(const NativeValue& value) {
  switch (value.kind()) {
    case NativeValue::Kind::Null: return nullptr;
    case NativeValue::Kind::Bool: return *value.as_bool();
    // Both integer widths are written as plain numbers, so the journal does not show which one was
    // passed.
    case NativeValue::Kind::Int:
    case NativeValue::Kind::Long: return *value.as_integer();
    case NativeValue::Kind::Text: return *value.as_text();
    case NativeValue::Kind::Object: {
      OrderedJson o = OrderedJson::object();
      o["object"] = describe_native_object(value.as_object());
      return o;
    }
  }
  return nullptr;
}

void NativeJournal::append(OrderedJson entry) {
  OrderedJson line = OrderedJson::object();
  // Counted up first, so numbering starts at 1. clear() leaves seq_ alone, so it runs on while the
  // indexes of the kept entries start again at 0.
  line["seq"] = ++seq_;
  engine::Engine* e = engine::Engine::instance();
  line["frame"] = e ? e->time().frame_count : 0;
  line["time"] = e ? e->time().realtime : 0.0;
  for (auto& [k, v] : entry.items()) line[k] = v;
  // A stream that was never opened still tests true here; the first write then fails and turns it
  // false, so later entries skip the text. A failed open is false from the start.
  if (file_) {
    file_ << engine::to_json_text(line) << '\n';
    // Flushed per entry so that the file is current for a reader while the game runs.
    file_.flush();
  }
  entries_.kept_.push_back(std::move(line));
  if (entries_.kept_.size() > tail_) {
    entries_.kept_.pop_front();
    // Counts the dropped entry so indexes stay stable: with a tail of 2, the third entry leaves
    // first_ at 1 and size() at 3.
    ++entries_.first_;
  }
}

void NativeJournal::record_call(std::string_view target, std::string_view method, const engine::native::NativeArgs& args,
                                const NativeValue& result) {
  OrderedJson entry = OrderedJson::object();
  entry["kind"] = "call";
  entry["target"] = std::string(target);
  entry["method"] = std::string(method);
  OrderedJson list = OrderedJson::array();
  for (const auto& a : args) list.push_back(to_json(a));
  entry["args"] = list;
  entry["result"] = to_json(result);
  append(std::move(entry));
}

void NativeJournal::record_message(std::string_view object, std::string_view method, std::string_view arg) {
  OrderedJson entry = OrderedJson::object();
  entry["kind"] = "message";
  entry["object"] = std::string(object);
  entry["method"] = std::string(method);
  entry["arg"] = std::string(arg);
  append(std::move(entry));
}

void NativeJournal::record_settings_change(const OrderedJson& set) {
  OrderedJson entry = OrderedJson::object();
  entry["kind"] = "settings";
  entry["set"] = set;
  append(std::move(entry));
}

namespace {
std::vector<OrderedJson> select(const NativeJournal::Tail& entries, std::string_view kind, std::string_view method) {
  std::vector<OrderedJson> out;
  // The kind is tested first because settings entries have no "method" key to look up. An empty
  // method name selects every entry of the kind.
  for (const auto& e : entries)
    if (e["kind"] == kind && (method.empty() || e["method"] == method)) out.push_back(e);
  return out;
}
}  // namespace

std::vector<OrderedJson> NativeJournal::calls() const { return select(entries_, "call", {}); }
std::vector<OrderedJson> NativeJournal::calls(std::string_view method) const { return select(entries_, "call", method); }
std::vector<OrderedJson> NativeJournal::messages() const { return select(entries_, "message", {}); }
std::vector<OrderedJson> NativeJournal::messages(std::string_view method) const {
  return select(entries_, "message", method);
}

}  // namespace stand_ins
