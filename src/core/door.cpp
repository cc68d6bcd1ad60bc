// The Door's carry and run clock live apart from the public record, so door authors
// need none of the kit's internals.
#include "core/door.h"

namespace gw {

Door::Door(Machine& m)
    : machine(m),
      carry_(std::make_unique<DropFileCarry>()),
      run_clock_(std::make_unique<RunClock>(m.clock)),
      carry(*carry_),
      run_clock(*run_clock_) {}

Door::~Door() = default;

}  // namespace gw
