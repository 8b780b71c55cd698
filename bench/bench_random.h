// The generators' random numbers: splitmix64, the same everywhere for a
// seed, so that a generated board can be made again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace talvor_bench {

template <typename T>
struct Weighted {
  int weight;
  T value;
};

// splitmix64: small, fast and fully defined, so the output is the same
// everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [lo, hi].
  int Between(int lo, int hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<int>(Next() % span);
  }

  // True with the given chance in percent.
  bool Percent(int chance) { return Between(1, 100) <= chance; }

  template <typename Items>
  const auto& Pick(const Items& items) {
    return items[static_cast<std::size_t>(
        Between(0, static_cast<int>(std::size(items)) - 1))];
  }

  // One draw over the total weight.
  template <typename T, std::size_t N>
  const T& Choose(const Weighted<T> (&rows)[N]) {
    int total = 0;
    for (const Weighted<T>& row : rows) total += row.weight;
    int draw = Between(1, total);
    for (const Weighted<T>& row : rows) {
      if (draw <= row.weight) return row.value;
      draw -= row.weight;
    }
    return rows[N - 1].value;
  }

 private:
  std::uint64_t state_;
};

}  // namespace talvor_bench
