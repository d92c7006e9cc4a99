// Frames pack headers and PES packets of an MPEG-2 program stream and dispatches them, in
// pieces as they lie in the input samples, by stream id.
#pragma once

#include "demux/memory_allocator.h"
#include "demux/stream_index_table.h"
#include "demux/stream_mapper.h"

class CProgramStreamMapper : public CStreamMapper {
 public:
  static constexpr uint32_t kCarryCapacity = 14;

  CProgramStreamMapper(CIInputStreamEvent* events, DemuxStats* stats, CIMemoryAllocator* allocator = nullptr);
  ~CProgramStreamMapper() override;

  CStreamMapContext* CreateContext(uint32_t id) override;
  HRESULT Process(CInputSample* sample, const uint8_t* data, uint32_t length) override;
  HRESULT Reset() override;
  void RemoveFromIndex(uint32_t id) override { index_.Remove(id); }

  // Fields of the last header read.
  uint32_t PackStuffingLength() const { return packStuffingLength_; }
  uint64_t ScrBase() const { return scrBase_; }
  uint32_t ScrExtension() const { return scrExtension_; }
  uint32_t ProgramMuxRate() const { return programMuxRate_; }

 protected:
  CStreamMapContext* FindContext(uint32_t id) override { return index_.Find(id); }
  HRESULT AddToIndex(uint32_t id, CStreamMapContext* context) override { return index_.Add(id, context); }
  uint32_t IndexCount() const override { return index_.Count(); }
  CStreamMapContext* IndexContextAt(uint32_t i) const override { return index_.At(i).context; }

 private:
  void Resync();
  // Judges a stream id after its start code: false sends the mapper back to the search.
  bool AcceptStreamId(uint8_t id);
  bool ParsePackHeader(const uint8_t* header);
  // Hands on one piece of the current unit; a carry-over piece goes out in a scratch sample.
  HRESULT DispatchPacket(CInputSample* sample, const uint8_t* data, uint32_t length, bool fromCarry);
  // Completes a start-code prefix in the carry-over from the input; false sends the pass on.
  void CompleteStartCode(const uint8_t*& data, uint32_t& length);
  // After a complete unit: what follows decides the next state.
  void AfterUnit(const uint8_t*& data, uint32_t& length);
  void CopyToCarry(const uint8_t* data, uint32_t length);

  enum class Framing { kSearch, kStartCode, kHeader, kBody };

  Framing framing_ = Framing::kSearch;
  bool waitingForPack_ = true;
  uint32_t headerNeed_ = 6;
  uint8_t streamId_ = 0;
  uint32_t unitLength_ = 0;
  uint32_t dispatched_ = 0;
  StreamIndexTable<256> index_;
  uint8_t carry_[kCarryCapacity];
  uint32_t carryWrite_ = 0;
  bool carryAfterUnit_ = false;  // the carried zeros followed a complete unit
  uint32_t packStuffingLength_ = 0;
  uint64_t scrBase_ = 0;
  uint32_t scrExtension_ = 0;
  uint32_t programMuxRate_ = 0;
  uint32_t pesPacketLength_ = 0;
  CIMemoryAllocator* allocator_;
};
