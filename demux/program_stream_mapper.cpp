/*
 * Cuts a program stream into pack headers and PES packets and dispatches each by stream id, in
 * pieces that point into the input sample where possible. Process runs a state machine from search
 * through start code and header to body, and its state outlives the call because a unit may span
 * samples. Start codes and headers split between samples are collected in carry_; a header
 * completed there goes out as a scratch sample. Whenever framing is lost, Resync flags a
 * discontinuity on each mapped context and packets are ignored until the next pack header.
 */
#include "demux/program_stream_mapper.h"

#include <cstring>
#include <new>

#include "demux/ps_header_routines.h"
#include "demux/scratch_media_sample.h"

namespace {

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

CProgramStreamMapper::CProgramStreamMapper(CIInputStreamEvent* events, DemuxStats* stats, CIMemoryAllocator* allocator)
    : CStreamMapper(false, 0xFFFFFFFFu, events, stats, nullptr, nullptr),
      allocator_(allocator ? allocator : HeapMemoryAllocator()) {
  Resync();
}

CProgramStreamMapper::~CProgramStreamMapper() { DestroyContexts(); }

CStreamMapContext* CProgramStreamMapper::CreateContext(uint32_t id) {
  return new (std::nothrow) CProgramStreamMapContext(id, this);
}

HRESULT CProgramStreamMapper::Reset() {
  Resync();
  return S_OK;
}

// Dropping the carried bytes and the current unit loses data, so every context is told of a
// discontinuity. The constructor and Reset come through here too, so a new mapper also starts by
// waiting for a pack.
void CProgramStreamMapper::Resync() {
  framing_ = Framing::kSearch;
  carryWrite_ = 0;
  carryAfterUnit_ = false;
  waitingForPack_ = true;
  if (stats_) stats_->Add(DemuxStats::kDiscontinuities);
  for (uint32_t i = 0; i < index_.Count(); ++i) index_.At(i).context->SetPendingDiscontinuity();
}

void CProgramStreamMapper::CopyToCarry(const uint8_t* data, uint32_t length) {
  std::memcpy(carry_ + carryWrite_, data, length);
  carryWrite_ += length;
}

bool CProgramStreamMapper::AcceptStreamId(uint8_t id) {
  if (waitingForPack_ && id != 0xBA) return false;
  // A pack header has 14 fixed bytes, the last holding the stuffing length; for other ids 6 bytes
  // reach through the length field. carry_ is sized for the larger, so a higher value here needs a
  // larger kCarryCapacity.
  headerNeed_ = id == 0xBA ? 14 : 6;
  waitingForPack_ = false;
  streamId_ = id;
  return true;
}

void CProgramStreamMapper::CompleteStartCode(const uint8_t*& data, uint32_t& length) {
  // The carry-over holds the start of 00 00 01 (zeros only until the 01). Each input byte
  // either continues it, or shows that no start code begins in the carried bytes.
  while (carryWrite_ < 3 && length > 0) {
    uint8_t expected = carryWrite_ < 2 ? 0 : 1;
    uint8_t b = data[0];
    if (b == expected) {
      carry_[carryWrite_++] = b;
      ++data;
      --length;
    } else if (b == 0 && carryWrite_ == 2 && !carryAfterUnit_) {
      // 00 00 00: the start code may begin one byte later, as the in-place search would find.
      ++data;
      --length;
    } else if (carryAfterUnit_) {
      // Not a start code after a unit: resynchronise, but the carried zeros may still begin
      // the next start code, as they would for the in-place search.
      uint32_t kept = carryWrite_;
      Resync();
      carryWrite_ = kept;
      framing_ = Framing::kStartCode;
    } else {
      carryWrite_ = 0;
      framing_ = Framing::kSearch;
      return;
    }
  }
  // With the input used up the state stays kStartCode, and the next sample continues from the
  // carried bytes.
  if (carryWrite_ < 3 || length == 0) return;
  carry_[carryWrite_++] = data[0];
  ++data;
  --length;
  carryAfterUnit_ = false;
  if (!AcceptStreamId(carry_[3])) {
    carryWrite_ = 0;
    framing_ = Framing::kSearch;
    return;
  }
  framing_ = Framing::kHeader;
}

// Works out unitLength_, counted from the start code. A PES length field of 07 EC is 2028, which
// makes a unit of 2034 bytes. A length of 0 leaves the end unknown and is refused. For a pack, the
// mux rate bytes 01 89 C3 give 16384 + 8768 + 48 = 25200.
bool CProgramStreamMapper::ParsePackHeader(const uint8_t* header) {
  if (streamId_ == 0xBA) {
    ReadScr(header, &scrBase_, &scrExtension_);
    programMuxRate_ = uint32_t(header[10]) * 16384 + uint32_t(header[11]) * 64 + (header[12] >> 2);
    packStuffingLength_ = header[13] & 7;
    unitLength_ = 14 + packStuffingLength_;
    return true;
  }
  pesPacketLength_ = uint32_t(header[4]) << 8 | header[5];
  if (pesPacketLength_ == 0) return false;
  unitLength_ = 6 + pesPacketLength_;
  return true;
}

HRESULT CProgramStreamMapper::DispatchPacket(CInputSample* sample, const uint8_t* data, uint32_t length,
                                             bool fromCarry) {
  resync_.raised = 0;
  PacketInfo info;
  info.packet = data;
  info.packetLength = length;
  info.payload = data;
  info.payloadLength = length;
  if (stats_ && stats_->Counters()) stats_->CountPacket(info, streamId_);
  CStreamMapContext* context = index_.Find(streamId_);
  // An unmapped id is no error: its bytes are still counted and stepped over, so framing continues
  // behind the packet.
  if (!context) return S_OK;
  bool unitStart = length >= 5 && IsStartCode(data) && data[3] == streamId_;
  CScratchMediaSample* scratch = nullptr;
  // The input sample does not contain the carried bytes, so they need a sample of their own. If no
  // scratch sample can be created the caller resynchronises, whereas a failed copy loses just this
  // piece and framing goes on.
  if (fromCarry) {
    scratch = new (std::nothrow) CScratchMediaSample(allocator_);
    if (!scratch) return E_FAIL;
    if (!scratch->Copy(data, length)) {
      scratch->Release();
      return S_OK;
    }
    info.packet = info.payload = scratch->Buffer();
    sample = scratch;
  }
  context->Dispatch(sample, info, false, false, false, unitStart, 0, &resync_);
  if (scratch) scratch->Release();
  return S_OK;
}

void CProgramStreamMapper::AfterUnit(const uint8_t*& data, uint32_t& length) {
  carryWrite_ = 0;
  if (length >= 3 && IsStartCode(data)) {
    framing_ = Framing::kStartCode;
  } else if ((length == 2 && data[0] == 0 && data[1] == 0) || (length == 1 && data[0] == 0)) {
    CopyToCarry(data, length);
    carryAfterUnit_ = true;
    data += length;
    length = 0;
    framing_ = Framing::kStartCode;
  } else if (length == 0) {
    // The unit ended with the sample: what follows is judged when the next sample arrives,
    // as it would have been had both come in one sample.
    framing_ = Framing::kBody;
  } else {
    Resync();
  }
}

HRESULT CProgramStreamMapper::Process(CInputSample* sample, const uint8_t* data, uint32_t length) {
  ServiceResync();
  while (length > 0) {
    switch (framing_) {
      case Framing::kSearch: {
        uint32_t i = 0;
        bool found = false;
        // Looks for the 01 and then checks the two bytes before it. In 05 00 01 00 00 01 the 01 at
        // index 2 fails, i moves to 1, and the 01 at index 5 gives a start code at index 3. Moving
        // to at - 1 makes the next memchr start just behind the rejected 01.
        while (length - i >= 3) {
          const void* one = std::memchr(data + i + 2, 1, length - i - 2);
          if (!one) {
            i = length;
            break;
          }
          uint32_t at = uint32_t(static_cast<const uint8_t*>(one) - data);
          if (data[at - 1] == 0 && data[at - 2] == 0) {
            i = at - 2;
            found = true;
            break;
          }
          i = at - 1;
        }
        if (found) {
          data += i;
          length -= i;
          framing_ = Framing::kStartCode;
          break;
        }
        // Keep a tail that may begin a start code.
        if (length >= 2 && data[length - 2] == 0 && data[length - 1] == 0) {
          CopyToCarry(data + length - 2, 2);
          framing_ = Framing::kStartCode;
        } else if (data[length - 1] == 0) {
          CopyToCarry(data + length - 1, 1);
          framing_ = Framing::kStartCode;
        }
        // These zeros came from a search, so if no start code follows, the search resumes without
        // reporting another discontinuity.
        carryAfterUnit_ = false;
        length = 0;
        break;
      }
      case Framing::kStartCode:
        // Four bytes are needed to see the id in place. With exactly 00 00 01 left, the other
        // branch moves all three into carry_.
        if (carryWrite_ == 0 && length > 3) {
          uint8_t id = data[3];
          if (!AcceptStreamId(id)) {
            data += 4;
            length -= 4;
            framing_ = Framing::kSearch;
          } else {
            framing_ = Framing::kHeader;
          }
        } else {
          CompleteStartCode(data, length);
        }
        break;
      case Framing::kHeader:
        if (carryWrite_ == 0) {
          if (length < headerNeed_) {
            CopyToCarry(data, length);
            length = 0;
            break;
          }
          if (!ParsePackHeader(data)) {
            data += headerNeed_;
            length -= headerNeed_;
            Resync();
            break;
          }
          // The header is not consumed: dispatching starts at 0, so the first body piece begins
          // with the start code and holds the whole header.
          dispatched_ = 0;
          framing_ = Framing::kBody;
          break;
        } else {
          uint32_t take = headerNeed_ - carryWrite_;
          if (take > length) take = length;
          CopyToCarry(data, take);
          data += take;
          length -= take;
          if (carryWrite_ < headerNeed_) break;
          if (!ParsePackHeader(carry_)) {
            Resync();
            break;
          }
          dispatched_ = 0;
          // If 4 bytes of a 2034-byte packet ended the last sample, 2 more complete the header,
          // these 6 go out as one piece, and the remaining 2028 follow from the input in kBody.
          if (FAILED(DispatchPacket(sample, carry_, carryWrite_, true))) {
            Resync();
            break;
          }
          dispatched_ = carryWrite_;
          carryWrite_ = 0;
          framing_ = Framing::kBody;
          // Equality occurs here for a pack without stuffing, where the 14 carried bytes are the
          // whole unit; a PES packet has at least one byte to come.
          if (dispatched_ == unitLength_) AfterUnit(data, length);
        }
        break;
      case Framing::kBody: {
        if (dispatched_ == unitLength_) {
          AfterUnit(data, length);
          break;
        }
        uint32_t piece = unitLength_ - dispatched_;
        if (piece > length) piece = length;
        HRESULT hr = DispatchPacket(sample, data, piece, false);
        data += piece;
        length -= piece;
        dispatched_ += piece;
        // The piece is already stepped over, so after a failed dispatch the search resumes behind
        // it and cannot loop on the same bytes.
        if (FAILED(hr)) {
          Resync();
          break;
        }
        if (dispatched_ == unitLength_) AfterUnit(data, length);
        break;
      }
    }
    ServiceResync();
  }
  return S_OK;
}
