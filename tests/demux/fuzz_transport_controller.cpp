// The transport controller fed by a little command language: input samples (whose PAT, PMT and
// PCR changes drive the content manager and the clock), maps and unmaps on three pins between
// samples, and the state changes of the filter.
#include <cstddef>
#include <cstdint>

#include "controller_rig.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  uint32_t Byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  uint32_t Word() { return Byte() << 8 | Byte(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  // The pins live across inputs and keep the samples they lent (no fresh cleared 64 KB buffer
  // for every delivery); each input starts them afresh.
  static FakeOutputPin pins[3] = {FakeOutputPin(true, 4096), FakeOutputPin(false, 65536), FakeOutputPin(false, 1000)};
  for (auto& pin : pins) {
    pin.recycle = true;
    pin.freeSamples = -1;
    pin.samples.clear();
  }
  pins[2].freeSamples = 3;
  {
    TransportRig rig;
    while (in.size > 0) {
      uint32_t op = in.Byte() & 7;
      switch (op) {
        case 0:
        case 1:
        case 2: {
          size_t n = in.Word() + 1;
          if (n > in.size) n = in.size;
          FakeInputSample sample(in.data, uint32_t(n));
          rig.controller->ProcessSample(&sample);
          in.data += n;
          in.size -= n;
          rig.time.Advance(40);
          for (auto& pin : pins) pin.samples.clear();
          break;
        }
        case 3: {
          uint32_t pid = in.Word() & 0x1FFF;
          uint32_t pin = in.Byte() % 3;
          uint32_t type = in.Byte() % 12;
          rig.controller->MapStream(pid, &pins[pin], type, nullptr);
          break;
        }
        case 4: {
          uint32_t pid = in.Word() & 0x1FFF;
          rig.controller->UnmapStream(pid, &pins[in.Byte() % 3]);
          break;
        }
        case 5:
          rig.controller->UnmapPin(&pins[in.Byte() % 3]);
          break;
        case 6:
          switch (in.Byte() % 4) {
            case 0:
              rig.controller->Reset();
              break;
            case 1:
              rig.controller->Resync();
              break;
            case 2:
              rig.controller->AbortAll();
              break;
            default:
              rig.controller->Activate();
              rig.controller->Deactivate();
              break;
          }
          break;
        default:
          rig.time.Advance(int64_t(in.Byte()) * 10);
          break;
      }
    }
  }
  return 0;
}
