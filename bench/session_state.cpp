// The cost of saving and loading the player's record through the session state, beside the bare
// compress-and-digest of the same bytes. The record has the size and shape the game writes. File
// syncs are switched off here: they measure the disk, not the pipeline.
//
// Goal: BM_SessionStateSave costs at most 1.3 times BM_CompressAndDigest (the "ratio" counter of
// BM_SaveOverCompressAndDigest reports it directly).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/digest.h"
#include "engine/support/format.h"
#include "engine/support/gzip.h"
#include "engine/support/log.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"

namespace {

namespace fs = std::filesystem;
using namespace Quillfen::GameServices::SessionState;

struct Record {
  int version = 1;
  std::map<std::string, int> intDatas;
  std::map<std::string, float> floatDatas;
  std::map<std::string, std::string> stringDatas;
};

void to_json(engine::OrderedJson& j, const Record& r) {
  j = engine::OrderedJson::object();
  j["version"] = r.version;
  auto& ints = j["intDatas"] = engine::OrderedJson::object();
  for (const auto& [k, v] : r.intDatas) ints[k] = v;
  auto& floats = j["floatDatas"] = engine::OrderedJson::object();
  for (const auto& [k, v] : r.floatDatas) floats[k] = engine::float_to_shortest_double(v);
  auto& texts = j["stringDatas"] = engine::OrderedJson::object();
  for (const auto& [k, v] : r.stringDatas) texts[k] = v;
}

void from_json(const engine::OrderedJson& j, Record& r) {
  r = Record{};
  r.version = j.at("version").get<int>();
  for (const auto& [k, v] : j.at("intDatas").items()) r.intDatas[k] = v.get<int>();
  for (const auto& [k, v] : j.at("floatDatas").items()) r.floatDatas[k] = v.get<float>();
  for (const auto& [k, v] : j.at("stringDatas").items()) r.stringDatas[k] = v.get<std::string>();
}

// About what the game keeps after a few dozen levels: counters, owned knives and their prices,
// switches, tutorial steps, a few settings and texts.
Record GameSizedRecord(int level) {
  Record r;
  r.intDatas["level_no"] = level;
  r.intDatas["CURRENCY"] = 1250 + level;
  r.intDatas["keys_collected"] = 2;
  r.intDatas["selected_knife_index"] = 3;
  for (int i = 0; i < 24; ++i) r.intDatas["knife_" + std::to_string(i)] = i % 3 == 0 ? 1 : 0;
  for (int i = 0; i < 12; ++i) r.intDatas["KNIFE_COSTNewStoreKnife" + std::to_string(i)] = 500 + 250 * i;
  for (int i = 0; i < 8; ++i) r.intDatas["tutorial_step_" + std::to_string(i)] = 1;
  r.intDatas["soap_maker_opened"] = 1;
  r.intDatas["mystery_box_count"] = 4;
  r.floatDatas["music_volume"] = 0.8f;
  r.floatDatas["sfx_volume"] = 0.65f;
  r.floatDatas["progress_bonus"] = 0.25f;
  r.stringDatas["selected_knife"] = "knife_3";
  r.stringDatas["last_session"] = "2026-12-27T12:03:05.1234567Z";
  r.stringDatas["soap_shape"] = "heart";
  r.stringDatas["soap_pattern"] = "stripes_02";
  return r;
}

int CompareLevel(const Record& a, const Record& b) {
  const int x = a.intDatas.count("level_no") ? a.intDatas.at("level_no") : 0;
  const int y = b.intDatas.count("level_no") ? b.intDatas.at("level_no") : 0;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The real file system with the waits for stable storage left out.
class NoSyncFileSystem : public engine::RealFileSystem {
 public:
  std::unique_ptr<engine::WritableFile> open_write(const fs::path& path) override {
    auto inner = RealFileSystem::open_write(path);
    if (!inner) return nullptr;
    return std::make_unique<File>(std::move(inner));
  }
  bool sync_directory(const fs::path&) override { return true; }

 private:
  struct File : engine::WritableFile {
    explicit File(std::unique_ptr<engine::WritableFile> f) : inner(std::move(f)) {}
    bool write(std::span<const std::uint8_t> b) override { return inner->write(b); }
    bool flush() override { return inner->flush(); }
    bool sync() override { return true; }
    bool close() override { return inner->close(); }
    std::unique_ptr<engine::WritableFile> inner;
  };
};

// Files kept in memory: what is left of a save is the pipeline's own work.
class MemoryFileSystem : public engine::FileSystem {
 public:
  std::unique_ptr<engine::WritableFile> open_write(const fs::path& path) override {
    auto& bytes = files_[path];
    bytes.clear();
    return std::make_unique<File>(&bytes);
  }
  std::optional<std::vector<std::uint8_t>> read(const fs::path& path) override {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  bool exists(const fs::path& path) override { return is_file(path) || is_directory(path); }
  bool is_file(const fs::path& path) override { return files_.count(path) != 0; }
  bool is_directory(const fs::path& path) override { return dirs_.count(path) != 0; }
  bool create_directories(const fs::path& path) override {
    for (fs::path p = path; !p.empty() && p != p.root_path(); p = p.parent_path()) dirs_.insert(p);
    return true;
  }
  bool remove(const fs::path& path) override {
    files_.erase(path);
    return true;
  }
  bool rename(const fs::path& from, const fs::path& to) override {
    auto it = files_.find(from);
    if (it == files_.end()) return false;
    files_[to] = std::move(it->second);
    files_.erase(it);
    return true;
  }
  bool sync_directory(const fs::path&) override { return true; }
  std::optional<std::vector<std::string>> list(const fs::path& folder) override {
    std::vector<std::string> names;
    for (const auto& [path, bytes] : files_)
      if (path.parent_path() == folder) names.push_back(path.filename().string());
    return names;
  }
  std::optional<engine::Instant> last_write_time(const fs::path& path) override {
    if (!is_file(path)) return std::nullopt;
    return engine::Instant{};
  }

 private:
  struct File : engine::WritableFile {
    explicit File(std::vector<std::uint8_t>* b) : bytes(b) {}
    bool write(std::span<const std::uint8_t> b) override {
      bytes->insert(bytes->end(), b.begin(), b.end());
      return true;
    }
    bool flush() override { return true; }
    bool sync() override { return true; }
    bool close() override { return true; }
    std::vector<std::uint8_t>* bytes;
  };
  std::map<fs::path, std::vector<std::uint8_t>> files_;
  std::set<fs::path> dirs_;
};

// The package started as the game starts it, in a fresh data folder.
template <class Files>
class Session {
 public:
  Session() : scoped_(&files_) {
    engine::log::set_stderr_enabled(false);
    char pattern[] = "/tmp/frothwick-bench-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    engine::Paths::set_persistent_data_path(folder_);
    engine::Prefs::reset_for_tests();
    SessionStatePlugin::ResetForTests();
    register_session_state_content();
    config_.ProfileTemplate = ProfileDefs::Production;
    config_.EventReporter = std::make_shared<Internal::DefaultEventReporter>();
    config_.DataSerializer = std::make_shared<JsonDataSerializer>();
    SessionStatePlugin::Init(&config_, nullptr, "{}");
    SessionStatePlugin::Load<Record>();
  }
  ~Session() {
    SessionStatePlugin::ResetForTests();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  bool Save(const Record& r) {
    return SessionStatePlugin::Save<Record>(TriggerDefs::OnCriticalProgress, r, &CompareLevel);
  }

 private:
  Files files_;
  engine::ScopedFileSystem scoped_;
  fs::path folder_;
  SessionStateConfig config_;
};

template <class Files>
void BM_SessionStateSave(benchmark::State& state) {
  Session<Files> session;
  Record record = GameSizedRecord(1);
  int level = 1;
  for (auto _ : state) {
    record.intDatas["level_no"] = ++level;
    if (!session.Save(record)) state.SkipWithError("save failed");
  }
  state.counters["text_bytes"] = static_cast<double>(JsonDataSerializer().Serialize(record).size());
}
// On the disk (without syncs), and with the files in memory.
BENCHMARK(BM_SessionStateSave<NoSyncFileSystem>)->Name("BM_SessionStateSave/disk");
BENCHMARK(BM_SessionStateSave<MemoryFileSystem>)->Name("BM_SessionStateSave/memory");

void BM_CompressAndDigest(benchmark::State& state) {
  const std::string text = JsonDataSerializer().Serialize(GameSizedRecord(2));
  for (auto _ : state) {
    auto compressed = engine::gzip_compress(text);
    auto digest = engine::sha256(compressed);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_CompressAndDigest);

// The parts of a save beside the compression: the serializer's text, and the stored pointer.
void BM_SerializeRecord(benchmark::State& state) {
  JsonDataSerializer serializer;
  const Record record = GameSizedRecord(2);
  for (auto _ : state) benchmark::DoNotOptimize(serializer.Serialize(record));
}
BENCHMARK(BM_SerializeRecord);

void BM_StoreSlotPointer(benchmark::State& state) {
  Session<MemoryFileSystem> session;
  int slot = 0;
  for (auto _ : state) {
    engine::Prefs::set_int("session_state_data_index", slot++ % 5);
    benchmark::DoNotOptimize(engine::Prefs::save());
  }
}
BENCHMARK(BM_StoreSlotPointer);

template <class Files>
void BM_SessionStateLoad(benchmark::State& state) {
  Session<Files> session;
  session.Save(GameSizedRecord(5));
  for (auto _ : state) {
    auto info = SessionStatePlugin::Load<Record>();
    if (!info || !info->Data()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_SessionStateLoad<NoSyncFileSystem>)->Name("BM_SessionStateLoad/disk");
BENCHMARK(BM_SessionStateLoad<MemoryFileSystem>)->Name("BM_SessionStateLoad/memory");

// Both measured in one run, alternating, so the ratio is not skewed by the machine's state.
template <class Files>
void BM_SaveOverCompressAndDigest(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Session<Files> session;
  Record record = GameSizedRecord(1);
  int level = 1;
  Clock::duration saves{}, bare{};
  for (auto _ : state) {
    record.intDatas["level_no"] = ++level;
    auto t0 = Clock::now();
    session.Save(record);
    auto t1 = Clock::now();
    const std::string text = JsonDataSerializer().Serialize(record);
    auto t2 = Clock::now();
    auto digest = engine::sha256(engine::gzip_compress(text));
    auto t3 = Clock::now();
    benchmark::DoNotOptimize(digest);
    saves += t1 - t0;
    bare += t3 - t2;
  }
  state.counters["ratio"] = static_cast<double>(saves.count()) / static_cast<double>(bare.count());
}
BENCHMARK(BM_SaveOverCompressAndDigest<NoSyncFileSystem>)->Name("BM_SaveOverCompressAndDigest/disk");
BENCHMARK(BM_SaveOverCompressAndDigest<MemoryFileSystem>)->Name("BM_SaveOverCompressAndDigest/memory");

}  // namespace
