/*
 * Produces random numbers from two separate streams, one for game draws and one for identifiers,
 * so making a GUID never shifts the game's sequence. Both start from a device seed, and
 * Random::seed restarts both from one value for repeatable runs. The Random functions lock a
 * shared mutex around each draw; RandomStream itself takes no lock.
 */
#include "engine/support/random.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace engine {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

constexpr std::uint64_t kIdStreamSalt = 0x6A09E667F3BCC908ULL;

std::uint64_t device_seed() {
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}

struct Global {
  std::mutex mutex;
  RandomStream game;
  RandomStream ids;
  Global() {
    std::uint64_t s = device_seed();
    game.reseed(s);
    ids.reseed(s ^ kIdStreamSalt);
  }
};

Global& global() {
  static Global* g = new Global();
  return *g;
}

}  // namespace

void RandomStream::reseed(std::uint64_t seed) {
  std::uint64_t x = seed;
  // The four state words must not all be zero, or next_u64 would return zero forever. splitmix64
  // maps distinct counters to distinct outputs, so at most one word is zero.
  for (auto& s : s_) s = splitmix64(x);
}

std::uint64_t RandomStream::next_u64() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

// Draws from min up to but not including max; an empty or reversed range gives min without using a
// draw. The span is taken in 64 bits because max - min can overflow int. For 0 to 6, the threshold
// is 2^64 mod 6 = 4, so draws 0 to 3 are repeated and each remainder stays equally likely.
int RandomStream::range_int(int min, int max) {
  if (max <= min) return min;
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  // Values below the threshold would favour the low residues; draw again.
  const std::uint64_t threshold = (0 - span) % span;
  std::uint64_t x;
  do {
    x = next_u64();
  } while (x < threshold);
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(x % span));
}

float RandomStream::value() {
  // The top 24 bits give 0 to 16777215, so the result runs from 0 to 1 with both ends possible.
  return static_cast<float>(next_u64() >> 40) / 16777215.0f;
}

float RandomStream::range_float(float min, float max) {
  const float t = value();
  // Working in double keeps max - min from overflowing float; the clamp below holds the rounded
  // result within the bounds, in whichever order they came.
  const double v = static_cast<double>(min) + (static_cast<double>(max) - min) * t;
  const float lo = std::min(min, max);
  const float hi = std::max(min, max);
  return std::clamp(static_cast<float>(v), lo, hi);
}

void Random::seed(std::uint64_t seed) {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  g.game.reseed(seed);
  g.ids.reseed(seed ^ kIdStreamSalt);
}

int Random::range_int(int min, int max) {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  return g.game.range_int(min, max);
}

float Random::range_float(float min, float max) {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  return g.game.range_float(min, max);
}

float Random::value() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  return g.game.value();
}

std::uint64_t Random::next_u64() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  return g.game.next_u64();
}

std::uint64_t Random::next_id_bits() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  return g.ids.next_u64();
}

}  // namespace engine
