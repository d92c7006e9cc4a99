/*
 * Steps from one program-stream unit to the next and hands out a pointer with the whole unit
 * behind it. The normal step takes the current unit's length from its header and expects a start
 * code right after it; when there is none, a byte scan looks for the next one. Both routes end in
 * WholeUnit, and both move the caller's position, which carries the walk from call to call.
 */
#include "demux/program_stream_sniffer.h"

#include "demux/ps_header_routines.h"

namespace {

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

HRESULT CMpeg2ProgramStreamSniffer::WholeUnit(int64_t position, const uint8_t** header, uint32_t* available) {
  // A pack header needs 14 bytes before its length is known, any other unit 6.
  uint32_t n = 6;
  // n goes in as the bytes wanted and comes back as the bytes there, so each fetch is checked
  // against the need and p is taken from the latest one.
  const uint8_t* p = reader_.GetBytes(position, &n);
  if (!p || n < 6 || !IsStartCode(p)) return E_FAIL;
  if (p[3] == 0xBA && n < 14) {
    n = 14;
    p = reader_.GetBytes(position, &n);
    if (!p || n < 14) return E_FAIL;
  }
  uint32_t length = 0;
  if (FAILED(GetPsPacketLength(p, n, &length))) return E_FAIL;
  if (n < length) {
    n = length;
    p = reader_.GetBytes(position, &n);
    if (!p || n < length) return E_FAIL;
  }
  *header = p;
  *available = n;
  return S_OK;
}

HRESULT CMpeg2ProgramStreamSniffer::NextHeaderContiguous(int64_t* position, const uint8_t** header,
                                                         uint32_t* available) {
  uint32_t n = 6;
  const uint8_t* p = reader_.GetBytes(*position, &n);
  if (!p || n < 6 || !IsStartCode(p)) return E_FAIL;
  if (p[3] == 0xBA && n < 14) {
    n = 14;
    p = reader_.GetBytes(*position, &n);
    if (!p || n < 14) return E_FAIL;
  }
  uint32_t length = 0;
  if (FAILED(GetPsPacketLength(p, n, &length))) return E_FAIL;
  *position += length;
  // The position has moved by now, even if this fetch fails. On S_FALSE it is where NextHeader
  // starts its scan.
  n = 6;
  p = reader_.GetBytes(*position, &n);
  if (!p || n < 6) return E_FAIL;
  if (!IsStartCode(p)) return S_FALSE;
  return WholeUnit(*position, header, available);
}

HRESULT CMpeg2ProgramStreamSniffer::ScanForHeader(int64_t* position, const uint8_t** header, uint32_t* available) {
  for (;;) {
    uint32_t n = 6;
    const uint8_t* p = reader_.GetBytes(*position, &n);
    if (!p || n < 6) return E_FAIL;
    uint32_t i = 0;
    while (i + 3 <= n && !IsStartCode(p + i)) ++i;
    if (i + 3 > n) {
      // None here: the last 2 bytes may begin a start code that crosses the window's end.
      *position += n - 2;
      continue;
    }
    *position += i;
    if (n - i >= 6) break;
    // Found too near the window's end: looked at again from a window that starts there.
  }
  return WholeUnit(*position, header, available);
}

HRESULT CMpeg2ProgramStreamSniffer::NextHeader(int64_t* position, const uint8_t** header, uint32_t* available) {
  HRESULT hr = NextHeaderContiguous(position, header, available);
  if (hr != S_FALSE) return hr;
  return ScanForHeader(position, header, available);
}
