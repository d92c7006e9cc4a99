// An output pin of the demultiplexer: offers the one media type its creator chose, takes its
// streams through IMPEG2PIDMap (transport) or IMPEG2StreamIdMap (program), and passes the
// samples the buffer sources fill to downstream through its output queue.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <bdaiface.h>

#include "demux/demux_seeking_state.h"
#include "demux/demux_stats.h"
#include "demux/mapped_pin.h"
#include "demux/win/demux_seeking.h"
#include "demux/win/shared_filter_lock.h"
#include "demux/win/win_samples.h"
#include "dshow/queued_output_pin.h"

class CMPEG2Demultiplexer;

class CMPEG2DemuxOutputPin : public CQueuedOutputPin,
                             public IMPEG2PIDMap,
                             public IMPEG2StreamIdMap,
                             public IAMPushSource {
 public:
  static constexpr int kDefaultThreadPriority = 248;

  CMPEG2DemuxOutputPin(LPCWSTR name, const AM_MEDIA_TYPE* type, CMPEG2Demultiplexer* filter,
                       SharedFilterLock* filterLock, DemuxSeekingState* seeking, SharedFilterLock* seekingLock,
                       DemuxStats* stats, LONG batchSize, BOOL exactBatch, LONG bufferSize, LONG bufferCount,
                       HRESULT* phr);
  ~CMPEG2DemuxOutputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The pin counts for itself: it may outlive its place in the filter's table.
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverEndOfStream() override;
  // A filled sample into the queue; VFW_E_NOT_CONNECTED without one.
  HRESULT DeliverSample(IMediaSample* sample);

  // IMPEG2PIDMap
  STDMETHODIMP MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override;
  STDMETHODIMP UnmapPID(ULONG count, ULONG* pids) override;
  STDMETHODIMP EnumPIDMap(IEnumPIDMap** enumerator) override;
  // IMPEG2StreamIdMap
  STDMETHODIMP MapStreamId(ULONG id, DWORD content, ULONG filterValue, int dataOffset) override;
  STDMETHODIMP UnmapStreamId(ULONG count, ULONG* ids) override;
  STDMETHODIMP EnumStreamIdMap(IEnumStreamIdMap** enumerator) override;
  // IAMPushSource
  STDMETHODIMP GetLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPushSourceFlags(ULONG* flags) override;
  STDMETHODIMP SetPushSourceFlags(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetStreamOffset(REFERENCE_TIME) override { return E_NOTIMPL; }
  STDMETHODIMP GetStreamOffset(REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMaxStreamOffset(REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP SetMaxStreamOffset(REFERENCE_TIME) override { return E_NOTIMPL; }

  // What the controller's mappings hold.
  CIMappedPin* Mapped() { return &m_Mapped; }
  static CMPEG2DemuxOutputPin* FromMapped(CIMappedPin* mapped);
  // The pin's own media type (the one it offers and accepts).
  HRESULT SetOwnMediaType(const AM_MEDIA_TYPE* type);
  CMediaType OwnMediaType();
  LONG BatchSize() const { return m_lBatchSize; }
  BOOL ExactBatch() const { return m_bExactBatch; }
  LONG BufferSize() const { return m_lBufferSize; }
  LONG BufferCount() const { return m_lBufferCount; }
  int ThreadPriority() const { return m_iThreadPriority; }
  LONG FlushCount() const { return m_lFlushCount; }

 protected:
  // Table sections always get a thread of their own; other pins one only when downstream can
  // block.
  QueueSettings GetQueueSettings() override;

 private:
  // The controller's view of the pin.
  class MappedPin : public CIMappedPin {
   public:
    explicit MappedPin(CMPEG2DemuxOutputPin* pin) : pin_(pin) {}
    uint32_t AddRef() override { return uint32_t(pin_->NonDelegatingAddRef()); }
    uint32_t Release() override { return uint32_t(pin_->NonDelegatingRelease()); }
    bool IsSectionsPin() override;
    HRESULT GetDeliveryBuffer(CIOutputSample** sample) override;
    HRESULT DeliverSample(CIOutputSample* sample) override;
    HRESULT DeliverBeginFlush() override { return pin_->DeliverBeginFlush(); }
    HRESULT DeliverEndFlush() override { return pin_->DeliverEndFlush(); }
    CMPEG2DemuxOutputPin* Pin() const { return pin_; }

   private:
    CMPEG2DemuxOutputPin* pin_;
  };

  // A new enumerator of the pin's mappings.
  template <typename Enumerator, typename Interface>
  HRESULT FillEnumerator(Interface** enumerator);
  bool IsSectionsType(const AM_MEDIA_TYPE& type) const;

  CMediaType m_OwnType;
  volatile LONG m_cPinRef = 0;
  DemuxStats* m_pStats;
  LONG m_lBatchSize;
  LONG m_lQueueListSize = 512;
  BOOL m_bExactBatch;
  LONG m_lBufferSize;
  LONG m_lBufferCount;
  CMPEG2Demultiplexer* m_pDemux;
  SharedFilterLock* m_pFilterLock;  // the pin's own reference (the base pin uses it too)
  SharedFilterLock* m_pSeekingLock;
  DemuxSeekingState* m_pSeekingState;
  LONG m_lFlushCount = 0;
  int m_iThreadPriority = kDefaultThreadPriority;
  MappedPin m_Mapped;
  CMpeg2DemuxMediaSeekingCOM m_Seeking;
  CWinOutputSamplePool m_SamplePool;
};
