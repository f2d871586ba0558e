#pragma once
// The record in force for the whole process. Empty until the start-up load; from then on it always
// holds a record, replaced after each successful save.

#include "shortcuts/keys.h"

namespace shortcuts {

// A copy of the cached record, or the default record while nothing has been cached.
Keys current_keys();

// Puts a copy of the record in the cache, replacing what it held. Only the default record or one
// returned by validate_keys may be cached.
void cache_keys(const Keys& keys);

}  // namespace shortcuts
