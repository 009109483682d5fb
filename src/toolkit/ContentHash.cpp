#include "ContentHash.h"

// The library's functions compiled into this file alone: nothing to link, on any system.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <new>

namespace psdkvx {

struct TContentHash::TState {
    XXH3_state_t state;
};

TContentHash::TContentHash() : state_(std::make_unique<TState>()) {
    if (XXH3_128bits_reset(&state_->state) != XXH_OK) throw std::bad_alloc();
}

TContentHash::~TContentHash() = default;

void TContentHash::Update(const std::uint8_t* data, std::size_t count) {
    XXH3_128bits_update(&state_->state, data, count);
}

TContentHashValue TContentHash::Value() const {
    const XXH128_hash_t value = XXH3_128bits_digest(&state_->state);
    return {value.low64, value.high64};
}

} // namespace psdkvx
