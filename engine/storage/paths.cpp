/*
 * Keeps three folder settings in one mutex-guarded state and works out a default for a setting
 * that is empty when asked for. get() stores the default it computed, so later changes to the
 * environment have no effect until the setting is emptied again through set(). Setting the
 * persistent folder also raises an atomic counter, which callers can compare without taking the
 * lock.
 */
#include "engine/storage/paths.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

struct PathState {
  std::mutex mutex;
  fs::path persistent;
  fs::path streaming;
  fs::path cache;
};

std::atomic<std::uint64_t> persistent_generation{1};

// Allocated once and never deleted, so destructors running at program exit can still use it.
PathState& state() {
  static PathState* s = new PathState();
  return *s;
}

std::optional<fs::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return fs::path(v);
}

fs::path default_persistent() {
  if (auto p = env_path("FROTHWICK_DATA_DIR")) return *p;
  if (auto p = env_path("XDG_DATA_HOME")) return *p / "frothwick";
  if (auto p = env_path("HOME")) return *p / ".local" / "share" / "frothwick";
  return fs::current_path() / "frothwick-data";
}

fs::path default_streaming() {
  if (auto p = env_path("FROTHWICK_STREAMING_ASSETS")) return *p;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path dir = exe.parent_path();
    // Tries the executable's folder and up to five parents: for /opt/game/bin/app these are
    // /opt/game/bin, /opt/game, /opt and /. The root is its own parent, hence the break below.
    for (int i = 0; i < 6 && !dir.empty(); ++i) {
      fs::path candidate = dir / "content" / "assets";
      if (fs::is_directory(candidate, ec)) return candidate;
      if (dir == dir.parent_path()) break;
      dir = dir.parent_path();
    }
  }
  return fs::current_path(ec) / "content" / "assets";
}

fs::path default_cache() {
  if (auto p = env_path("FROTHWICK_CACHE_DIR")) return *p;
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "frothwick-cache";
}

fs::path get(fs::path PathState::*member, fs::path (*fallback)()) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  fs::path& p = s.*member;
  if (p.empty()) p = fallback();
  return p;
}

void set(fs::path PathState::*member, const fs::path& value) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.*member = value;
}

}  // namespace

fs::path Paths::persistent_data_path() { return get(&PathState::persistent, &default_persistent); }
fs::path Paths::streaming_assets_path() { return get(&PathState::streaming, &default_streaming); }
fs::path Paths::temporary_cache_path() { return get(&PathState::cache, &default_cache); }

std::uint64_t Paths::persistent_data_generation() { return persistent_generation.load(std::memory_order_acquire); }

void Paths::set_persistent_data_path(const fs::path& path) {
  set(&PathState::persistent, path);
  // Raised after the new path is stored: a caller that reads the generation first and the path
  // second may rebuild once too often, but does not keep an old path under the new number.
  persistent_generation.fetch_add(1, std::memory_order_acq_rel);
}
void Paths::set_streaming_assets_path(const fs::path& path) { set(&PathState::streaming, path); }
void Paths::set_temporary_cache_path(const fs::path& path) { set(&PathState::cache, path); }

}  // namespace engine
