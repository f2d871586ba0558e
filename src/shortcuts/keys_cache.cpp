#include "shortcuts/keys_cache.h"

#include <mutex>
#include <optional>

namespace shortcuts {
namespace {

// The lock guards copies in and out only; nothing else is called while it is held.
struct KeysCache {
  std::mutex lock;
  std::optional<Keys> keys;
};

KeysCache& keys_cache() {
  static KeysCache cache;
  return cache;
}

}  // namespace

Keys current_keys() {
  auto& cache = keys_cache();
  {
    std::lock_guard guard(cache.lock);
    if (cache.keys) return *cache.keys;
  }
  return default_keys();
}

void cache_keys(const Keys& keys) {
  Keys copy = keys;
  auto& cache = keys_cache();
  std::lock_guard guard(cache.lock);
  cache.keys = std::move(copy);
}

}  // namespace shortcuts
