// INT 21h: the DOS services the player uses: AH=25h set and AH=35h get an interrupt vector,
// AH=4Ch end the program. Other functions return with carry set.

#include "pc/cost_table.h"
#include "pc/machine.h"

namespace pc {

void Machine::dos_service(hw::Registers& r) {
  switch (r.ah()) {
    case 0x25: {
      const hw::FarPtr handler{r.ds, r.dx};
      set_vector(r.al(), handler);
      spend(cost::dos_vector_call);
      emit(hw::TraceEvent("vector")
               .add("number", r.al())
               .add("segment", handler.segment)
               .add("offset", handler.offset));
      return;
    }
    case 0x35: {
      const hw::FarPtr handler = vector(r.al());
      r.es = handler.segment;
      r.bx = handler.offset;
      spend(cost::dos_vector_call);
      return;
    }
    case 0x4C:
      emit(hw::TraceEvent("exit").add("code", r.al()));
      throw ProgramEnded{r.al()};
    default:
      r.carry = true;
      spend(cost::other_service);
      return;
  }
}

}  // namespace pc
