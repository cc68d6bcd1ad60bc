// The Door's carry lives apart from the public record, so door authors need none of
// the drop-file internals.
#include "core/door.h"

namespace gw {

Door::Door(Machine& m)
    : machine(m), carry_(std::make_unique<DropFileCarry>()), carry(*carry_) {}

Door::~Door() = default;

}  // namespace gw
