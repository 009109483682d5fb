// Whether a layer's effects block (lfx2 or lmfx, a descriptor; lrFX, the older fixed records)
// switches on some effect: a layer often keeps effects that are all switched off.
#pragma once

#include <cstdint>
#include <span>

namespace psdkvx {

// lfx2 and lmfx: a version, a descriptor version and a descriptor whose top level holds the
// master switch (masterFXSwitch) and the effects, each an object with its own switch (enab).
// True when the master switch is not off and some effect is on, and for data that cannot be
// read: an effect nobody can tell is off counts as on.
bool DescriptorEffectsEnabled(std::span<const std::uint8_t> data);

// lrFX: a version, a count and that many records, each with its key, size and data; the common
// state record (cmnS) holds the master switch, the others their own.
bool RecordEffectsEnabled(std::span<const std::uint8_t> data);

} // namespace psdkvx
