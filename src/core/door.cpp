// The kit's part of a run lives apart from the public record, so door authors need none
// of the kit's internals.
#include "core/door.h"

namespace gw {

Door::Door(Machine& m)
    : machine(m), kit_(std::make_unique<KitRun>(m.clock)), kit(*kit_) {}

Door::~Door() = default;

}  // namespace gw
