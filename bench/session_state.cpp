// The cost of saving and loading the player's record through the session state, beside the bare
// cost of what a save cannot do without: gzip and SHA-256 of the same bytes. The record is the
// game's own: the record an autoplay run of 20 levels (seed 3) left, read back through the game's
// record type and saved with a new level each time, as the game saves it.
//
// The anchor is written here directly on zlib and OpenSSL, as cheap as they go: one deflate
// stream kept and reset between calls, one digest context reused, the output buffer sized once.
//
// Goal: with the files in memory, a save costs at most 1.3 times the anchor (the "ratio" counter
// of BM_SaveOverAnchor/memory, both measured in the same loop, taking turns at going first).
// BM_SaveOverAnchor/disk is the same save on a real file system (a temporary folder on disk,
// every sync done), with the file-system calls of a save counted.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <string>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/digest.h"
#include "engine/support/gzip.h"
#include "engine/support/log.h"
#include "foundation/storage/StorageData.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"

namespace {

namespace fs = std::filesystem;
using namespace Quillfen::GameServices::SessionState;
using Game::Storage::StorageData;

// The record of slot 0 after `frothwick --autoplay 20 --seed 3`.
constexpr const char* kAutoplayRecord =
    R"({"version":1,"intDatas":{"soap_editor_ads":15,"level_no":15,"soap_editor_counter":0,"next_key_no":15,)"
    R"("key_interval":0,"isBonusLevelOn":0,"isPeelingLevelOn":0,"soap_no":15,"is_key_present":1,)"
    R"("is_vibration_off":0,"is_sound_off":0,"isFirstKnife":0,"isFirstRareKnife":0,"currency":5212,)"
    R"("selected_knife":17,"keys_collected":1,"knife_cost":50,"KNIFE_COSTNewStoreKnife":100,"knife1":1,)"
    R"("special_knife1":0,"knifeNewStoreKnife1":0,"knife2":0,"special_knife2":1,"knifeNewStoreKnife2":0,)"
    R"("knife3":0,"special_knife3":0,"knifeNewStoreKnife3":0,"knife4":0,"special_knife4":0,)"
    R"("knifeNewStoreKnife4":0,"knife5":0,"special_knife5":0,"knifeNewStoreKnife5":0,"knife6":0,)"
    R"("special_knife6":1,"knifeNewStoreKnife6":0,"knife7":0,"special_knife7":0,"knifeNewStoreKnife7":0,)"
    R"("knife8":0,"special_knife8":1,"knifeNewStoreKnife8":0,"knife9":0,"special_knife9":0,)"
    R"("knifeNewStoreKnife9":0,"is_tutorialDone":1,"is_leftHand":0,"level_noOverall":17,)"
    R"("LAST_MISSIONID_LEVEL":16,"level_noGlitterLevelStarted":0,"is_tut":0,"level_noSoapMaker":5},)"
    R"("floatDatas":{"mystery_box_progress":4.0},"stringDatas":{}})";

StorageData AutoplayRecord() {
  engine::log::set_stderr_enabled(false);
  return engine::parse_ordered_json(kAutoplayRecord).value().get<StorageData>();
}

int CompareLevel(const StorageData& a, const StorageData& b) {
  const std::int32_t* x = a.intDatas.find("level_no");
  const std::int32_t* y = b.intDatas.find("level_no");
  const int l = x ? *x : 0, r = y ? *y : 0;
  return l < r ? -1 : (l > r ? 1 : 0);
}

// gzip and SHA-256 straight on zlib and OpenSSL, their state kept between calls.
class Anchor {
 public:
  Anchor() {
    std::memset(&zs_, 0, sizeof zs_);
    if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    md_ = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    ctx_ = EVP_MD_CTX_new();
    out_.resize(64 * 1024);
  }
  ~Anchor() {
    deflateEnd(&zs_);
    EVP_MD_CTX_free(ctx_);
    EVP_MD_free(md_);
  }
  // The digest's first byte, so that nothing is optimized away.
  unsigned char Run(const std::string& text) {
    deflateReset(&zs_);
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs_.avail_in = static_cast<uInt>(text.size());
    zs_.next_out = out_.data();
    zs_.avail_out = static_cast<uInt>(out_.size());
    if (deflate(&zs_, Z_FINISH) != Z_STREAM_END) std::abort();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestInit_ex2(ctx_, md_, nullptr);
    EVP_DigestUpdate(ctx_, out_.data(), out_.size() - zs_.avail_out);
    EVP_DigestFinal_ex(ctx_, digest, &len);
    return digest[0];
  }

 private:
  z_stream zs_;
  EVP_MD* md_;
  EVP_MD_CTX* ctx_;
  std::vector<Bytef> out_;
};

// Files kept in memory: what is left of a save is the pipeline's own work. Write times are kept
// as a writer sets them, as a real file system keeps them. A rename over a file hands its entry
// and its buffer to the next new file, as a disk reuses its blocks.
class MemoryFileSystem : public engine::FileSystem {
 public:
  std::unique_ptr<engine::WritableFile> open_write(const fs::path& path) override {
    auto it = files_.find(path.native());
    if (it == files_.end()) {
      if (spare_node_) {
        // The entry a rename left over, under its new name: no allocation for a new file.
        spare_node_.key() = path.native();
        it = files_.insert(std::move(spare_node_)).position;
      } else {
        it = files_.emplace(path.native(), Inode{}).first;
      }
    }
    Inode& file = it->second;
    // A new file takes the buffer of the content a rename replaced, as a disk reuses its blocks.
    if (file.bytes.capacity() == 0) file.bytes.swap(spare_);
    file.bytes.clear();
    file.time = ++clock_;
    return std::make_unique<File>(&file);
  }
  std::optional<std::vector<std::uint8_t>> read(const fs::path& path) override {
    auto it = files_.find(path.native());
    if (it == files_.end()) return std::nullopt;
    return it->second.bytes;
  }
  bool exists(const fs::path& path) override { return is_file(path) || is_directory(path); }
  bool is_file(const fs::path& path) override { return files_.count(path.native()) != 0; }
  bool is_directory(const fs::path& path) override { return dirs_.count(path.native()) != 0; }
  bool create_directories(const fs::path& path) override {
    for (fs::path p = path; !p.empty() && p != p.root_path(); p = p.parent_path()) dirs_.insert(p.native());
    return true;
  }
  bool remove(const fs::path& path) override {
    files_.erase(path.native());
    return true;
  }
  bool rename(const fs::path& from, const fs::path& to) override {
    auto moved = files_.extract(from.native());
    if (!moved) return false;
    auto target = files_.find(to.native());
    if (target == files_.end()) {
      moved.key() = to.native();
      files_.insert(std::move(moved));
      return true;
    }
    spare_.swap(target->second.bytes);
    target->second = std::move(moved.mapped());
    moved.mapped() = Inode{};
    spare_node_ = std::move(moved);
    return true;
  }
  bool sync_directory(const fs::path&) override { return true; }
  std::optional<std::vector<std::string>> list(const fs::path& folder) override {
    std::vector<std::string> names;
    for (const auto& [path, file] : files_)
      if (fs::path(path).parent_path() == folder) names.push_back(fs::path(path).filename().string());
    return names;
  }
  std::optional<engine::Instant> last_write_time(const fs::path& path) override {
    auto it = files_.find(path.native());
    if (it == files_.end()) return std::nullopt;
    return it->second.time;
  }

 private:
  struct Inode {
    std::vector<std::uint8_t> bytes;
    engine::Instant time{};
  };
  struct File : engine::WritableFile {
    explicit File(Inode* f) : file(f) {}
    bool write(std::span<const std::uint8_t> b) override {
      file->bytes.insert(file->bytes.end(), b.begin(), b.end());
      return true;
    }
    bool flush() override { return true; }
    bool sync() override { return true; }
    bool close() override { return true; }
    bool set_last_write_time(engine::Instant at) override {
      file->time = at;
      return true;
    }
    Inode* file;
  };
  using Files = std::unordered_map<std::string, Inode>;
  Files files_;
  std::unordered_set<std::string> dirs_;
  std::vector<std::uint8_t> spare_;
  Files::node_type spare_node_;
  engine::Instant clock_ = std::chrono::time_point_cast<engine::Ticks>(std::chrono::system_clock::now());
};

// The real file system, counting the calls that wait for the disk or change a folder.
class CountingDisk : public engine::RealFileSystem {
 public:
  int syncs = 0, renames = 0, opens = 0;

  std::unique_ptr<engine::WritableFile> open_write(const fs::path& path) override {
    ++opens;
    auto inner = RealFileSystem::open_write(path);
    if (!inner) return nullptr;
    return std::make_unique<File>(std::move(inner), syncs);
  }
  bool rename(const fs::path& from, const fs::path& to) override {
    ++renames;
    return RealFileSystem::rename(from, to);
  }
  bool sync_directory(const fs::path& folder) override {
    ++syncs;
    return RealFileSystem::sync_directory(folder);
  }

 private:
  struct File : engine::WritableFile {
    File(std::unique_ptr<engine::WritableFile> f, int& s) : inner(std::move(f)), syncs(s) {}
    bool write(std::span<const std::uint8_t> b) override { return inner->write(b); }
    bool flush() override { return inner->flush(); }
    bool sync() override {
      ++syncs;
      return inner->sync();
    }
    bool close() override { return inner->close(); }
    bool set_last_write_time(engine::Instant at) override { return inner->set_last_write_time(at); }
    std::unique_ptr<engine::WritableFile> inner;
    int& syncs;
  };
};

// The package started as the game starts it (the production profile, the game's serializer, the
// default logger), in a fresh data folder on disk, after the game's first load.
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
    SessionStatePlugin::Load<StorageData>();
  }
  ~Session() {
    SessionStatePlugin::ResetForTests();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  bool Save(const StorageData& r) {
    return SessionStatePlugin::Save<StorageData>(TriggerDefs::OnCriticalProgress, r, &CompareLevel);
  }
  Files& files() { return files_; }

 private:
  Files files_;
  engine::ScopedFileSystem scoped_;
  fs::path folder_;
  SessionStateConfig config_;
};

// One save and the anchor on the text that save wrote, taking turns at going first; the ratio of
// the sums.
template <class Files>
void BM_SaveOverAnchor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Session<Files> session;
  Anchor anchor;
  JsonDataSerializer serializer;
  StorageData record = AutoplayRecord();
  int level = 15;
  Clock::duration saves{}, bare{};
  int saved = 0;
  // The first save makes the folder and moves the pointer from none: counted from the second on.
  session.Save(record);
  if constexpr (std::is_same_v<Files, CountingDisk>) session.files().syncs = session.files().renames = session.files().opens = 0;
  // Whichever of the two runs second compresses the same bytes the other just did, with the
  // processor's branch history already trained on them: worth about a tenth of the compression.
  // So the order alternates, and the figure of each order is reported beside the whole.
  Clock::duration order_saves[2]{}, order_bare[2]{};
  for (auto _ : state) {
    record.intDatas.set("level_no", ++level);
    const std::string text = serializer.Serialize(record);
    const int order = saved % 2;  // 0: the save first, 1: the anchor first
    bool ok = false;
    Clock::duration save_time{}, bare_time{};
    if (order == 0) {
      const auto t0 = Clock::now();
      ok = session.Save(record);
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(anchor.Run(text));
      const auto t2 = Clock::now();
      save_time = t1 - t0;
      bare_time = t2 - t1;
    } else {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(anchor.Run(text));
      const auto t1 = Clock::now();
      ok = session.Save(record);
      const auto t2 = Clock::now();
      bare_time = t1 - t0;
      save_time = t2 - t1;
    }
    if (!ok) state.SkipWithError("save failed");
    saves += save_time;
    bare += bare_time;
    order_saves[order] += save_time;
    order_bare[order] += bare_time;
    ++saved;
  }
  using Us = std::chrono::duration<double, std::micro>;
  state.counters["save_us"] = Us(saves).count() / saved;
  state.counters["anchor_us"] = Us(bare).count() / saved;
  state.counters["ratio"] = Us(saves).count() / Us(bare).count();
  state.counters["ratio_save_first"] = Us(order_saves[0]).count() / Us(order_bare[0]).count();
  state.counters["ratio_anchor_first"] = Us(order_saves[1]).count() / Us(order_bare[1]).count();
  if constexpr (std::is_same_v<Files, CountingDisk>) {
    state.counters["syncs_per_save"] = static_cast<double>(session.files().syncs) / saved;
    state.counters["renames_per_save"] = static_cast<double>(session.files().renames) / saved;
    state.counters["files_per_save"] = static_cast<double>(session.files().opens) / saved;
  }
}
BENCHMARK(BM_SaveOverAnchor<MemoryFileSystem>)->Name("BM_SaveOverAnchor/memory");
BENCHMARK(BM_SaveOverAnchor<CountingDisk>)->Name("BM_SaveOverAnchor/disk")->UseRealTime();

// The engine's own gzip and SHA-256 (what a save calls) against the anchor, alternating.
void BM_EngineCompressAndDigest(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Anchor anchor;
  const std::string text = JsonDataSerializer().Serialize(AutoplayRecord());
  Clock::duration engine_side{}, bare{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(engine::sha256(engine::gzip_compress(text)));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(anchor.Run(text));
    const auto t2 = Clock::now();
    engine_side += t1 - t0;
    bare += t2 - t1;
  }
  using Us = std::chrono::duration<double, std::micro>;
  state.counters["engine_us"] = Us(engine_side).count() / static_cast<double>(state.iterations());
  state.counters["anchor_us"] = Us(bare).count() / static_cast<double>(state.iterations());
  state.counters["ratio"] = Us(engine_side).count() / Us(bare).count();
}
BENCHMARK(BM_EngineCompressAndDigest);

// The record's text through the serializer: straight from the record, and by way of its tree.
void BM_SerializeRecord(benchmark::State& state) {
  JsonDataSerializer serializer;
  const StorageData record = AutoplayRecord();
  const bool tree = state.range(0) == 1;
  for (auto _ : state) {
    if (tree)
      benchmark::DoNotOptimize(serializer.SerializeTree(IDataSerializer::ToTree(record)));
    else
      benchmark::DoNotOptimize(serializer.Serialize(record));
  }
  state.SetLabel(tree ? "tree" : "text");
}
BENCHMARK(BM_SerializeRecord)->Arg(0)->Arg(1);

template <class Files>
void BM_SessionStateLoad(benchmark::State& state) {
  Session<Files> session;
  session.Save(AutoplayRecord());
  for (auto _ : state) {
    auto info = SessionStatePlugin::Load<StorageData>();
    if (!info || !info->Data()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_SessionStateLoad<MemoryFileSystem>)->Name("BM_SessionStateLoad/memory");
BENCHMARK(BM_SessionStateLoad<CountingDisk>)->Name("BM_SessionStateLoad/disk");

}  // namespace
