/*
 * Reads lengths and fields from the bytes at a program-stream start code. GetPsHeaderLength gives
 * the distance to the payload and GetPsPacketLength the distance to the next unit; they agree for
 * pack headers, system headers and the end code. The length routines take the start code for
 * granted, while GetPackMuxRate and GetPackSCR check it through IsPack.
 */
#include "demux/ps_header_routines.h"

#include "common/bounded_reader.h"

namespace {

bool IsPack(const uint8_t* header, uint32_t available) {
  return available >= 14 && header[0] == 0 && header[1] == 0 && header[2] == 1 && header[3] == 0xBA;
}

}  // namespace

bool PsHasNoOptionalHeader(uint8_t id) {
  switch (id) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
      return true;
    default:
      return false;
  }
}

HRESULT GetPsHeaderLength(const uint8_t* header, uint32_t available, uint32_t* length) {
  if (available < 4) return E_FAIL;
  uint8_t id = header[3];
  if (id == 0xB9) {
    *length = 4;
    return S_OK;
  }
  if (id == 0xBA) {
    // The low 3 bits of byte 13 count stuffing bytes: 0xFB gives 14 + 3 = 17.
    if (available < 14) return E_FAIL;
    *length = 14 + (header[13] & 7);
    return S_OK;
  }
  if (available < 6) return E_FAIL;
  if (id == 0xBB) {
    *length = 6 + (uint32_t(header[4]) << 8 | header[5]);
    return S_OK;
  }
  if (PsHasNoOptionalHeader(id)) {
    *length = 6;
    return S_OK;
  }
  // Byte 8 counts the header bytes that follow it: a value of 5 puts the payload at offset 14.
  if (available < 9) return E_FAIL;
  *length = 9 + uint32_t(header[8]);
  return S_OK;
}

HRESULT GetPsPacketLength(const uint8_t* header, uint32_t available, uint32_t* length) {
  if (available < 4) return E_FAIL;
  if (header[3] == 0xB9) {
    *length = 4;
    return S_OK;
  }
  if (header[3] == 0xBA) {
    if (available < 14) return E_FAIL;
    *length = 14 + (header[13] & 7);
    return S_OK;
  }
  if (available < 6) return E_FAIL;
  *length = 6 + (uint32_t(header[4]) << 8 | header[5]);
  return S_OK;
}

int32_t GetPackMuxRate(const uint8_t* header, uint32_t available) {
  if (!IsPack(header, available)) return -1;
  BoundedReader r(header + 10, 3);
  return int32_t(r.Bits(22));
}

uint64_t ReadScr(const uint8_t* header, uint64_t* base, uint32_t* extension) {
  // '01' base[32..30] 1 base[29..15] 1 base[14..0] 1 extension(9) 1
  BoundedReader r(header + 4, 6);
  r.Bits(2);
  uint64_t b = uint64_t(r.Bits(3)) << 30;
  r.Bits(1);
  b |= uint64_t(r.Bits(15)) << 15;
  r.Bits(1);
  b |= r.Bits(15);
  r.Bits(1);
  *base = b;
  *extension = r.Bits(9);
  // A base of 90000 with extension 0 gives 27,000,000, which is one second.
  return b * 300 + *extension;
}

int64_t GetPackSCR(const uint8_t* header, uint32_t available) {
  if (!IsPack(header, available)) return -1;
  uint64_t base = 0;
  uint32_t extension = 0;
  // The base has 33 bits, so the result stays far below the sign bit and cannot be mistaken for
  // -1.
  return int64_t(ReadScr(header, &base, &extension));
}
