#pragma once
// The engine's random source. One process-wide source serves all game randomness; seeding it
// makes a run repeatable. The algorithm is fixed (xoshiro256** seeded through splitmix64) and the
// mapping to ranges is written out here, so a seed gives the same numbers on every platform and
// library version.
//
// Identifiers (GUIDs) draw from a second stream seeded from the same seed, so making an
// identifier never shifts the game's own sequence. Until seed() is called, both streams start
// from std::random_device.
#include <cstdint>

namespace engine {

// A single xoshiro256** generator with the engine's range mappings.
class RandomStream {
 public:
  explicit RandomStream(std::uint64_t seed = 0) { reseed(seed); }
  void reseed(std::uint64_t seed);

  std::uint64_t next_u64();
  // Uniform integer in [min, max); min when max <= min. Unbiased (rejection sampling).
  int range_int(int min, int max);
  // Uniform float between min and max, both ends included (either order of the ends).
  float range_float(float min, float max);
  // Uniform float in [0, 1], both ends included (24-bit resolution).
  float value();

 private:
  std::uint64_t s_[4];
};

class Random {
 public:
  // Seeds the game stream and the identifier stream. Safe from any thread.
  static void seed(std::uint64_t seed);

  static int range_int(int min, int max);
  static float range_float(float min, float max);
  static float value();
  static std::uint64_t next_u64();

  // 64 bits from the identifier stream.
  static std::uint64_t next_id_bits();
};

}  // namespace engine
