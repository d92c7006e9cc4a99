// Drives the reader with a program taken from the input itself: every call sequence must stay
// inside the buffer and keep the flag sticky.
#include "common/bounded_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The remainder is at most size - 1, so neither length below can wrap: size 10 with data[0] = 23
  // gives 3 bytes of program and 6 for the reader under test.
  size_t split = data[0] % size;
  BoundedReader ops(data + 1, split);
  BoundedReader r(data + 1 + split, size - 1 - split);
  BoundedReader nested;
  bool wasOverrun = false;
  while (!ops.AtEnd()) {
    uint8_t op = ops.U8();
    uint8_t arg = ops.U8();
    // The high bit of op picks the nested reader, but only once a Sub has left it non-empty; until
    // then r takes the call.
    BoundedReader& target = (op & 0x80) && nested.Size() ? nested : r;
    switch (op & 15) {
      case 0:
        target.U8();
        break;
      case 1:
        target.U16();
        break;
      case 2:
        target.U24();
        break;
      case 3:
        target.U32();
        break;
      case 4:
        // Widths run from 0 to 33, so one more than 32 bits is tried as well.
        target.Bits(arg % 34);
        break;
      case 5:
        target.Skip(arg);
        break;
      case 6:
        target.SkipBits(arg);
        break;
      case 7: {
        const uint8_t* p = target.Take(arg % 16);
        if (p && arg % 16) {
          // The volatile read forces a real access to the last byte granted, so a sanitizer can
          // catch a pointer that reaches too far.
          volatile uint8_t last = p[arg % 16 - 1];
          (void)last;
        }
        break;
      }
      case 8:
        nested = target.Sub(arg);
        break;
      case 9: {
        uint8_t buf[16];
        target.Read(buf, arg % 17);
        break;
      }
      case 10:
        target.AlignToByte();
        break;
      case 11:
        target.Peek(arg);
        break;
      default:
        target.U64();
        break;
    }
    if (wasOverrun && !r.Overrun()) std::abort();
    wasOverrun = r.Overrun();
    if (r.Position() > r.Size()) std::abort();
  }
  return 0;
}
