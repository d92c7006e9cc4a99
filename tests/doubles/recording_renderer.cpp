/*
 * Stores a copy of each rendered sample's bytes with its start time and the stream time of
 * rendering. The base renderer calls DoRenderSample on its side, while tests read, count and clear
 * the list from their own thread, so m_DataLock guards it.
 */
#include "tests/doubles/recording_renderer.h"

#include "tests/doubles/wait_until.h"

// {0D3E2F41-5A6B-4C7D-8E9F-A0B1C2D3E4F5}
static const CLSID CLSID_RecordingRenderer = {
    0x0d3e2f41, 0x5a6b, 0x4c7d, {0x8e, 0x9f, 0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}};

CRecordingRenderer::CRecordingRenderer(LifetimeFlagPtr flag, HRESULT* phr)
    : CBaseRenderer(CLSID_RecordingRenderer, L"Recording renderer", nullptr, phr), m_Flag(std::move(flag)) {}

CRecordingRenderer::~CRecordingRenderer() {
  if (m_Flag) m_Flag->destroyed = true;
}

CRecordingRenderer* CRecordingRenderer::Create(LifetimeFlagPtr flag) {
  HRESULT hr = S_OK;
  auto* renderer = new CRecordingRenderer(std::move(flag), &hr);
  if (FAILED(hr)) {
    delete renderer;
    return nullptr;
  }
  return renderer;
}

HRESULT CRecordingRenderer::CheckMediaType(const CMediaType*) {
  // Outside streaming the check passes at once, so connecting is not held up. The wait has no
  // timeout: whoever sets the gate must signal it. The counter is raised only during the wait,
  // which lets a test see that a thread has arrived.
  if (m_hTypeGate && IsActive()) {
    InterlockedIncrement(&m_lTypeChecksWaiting);
    WaitForSingleObject(m_hTypeGate, INFINITE);
    InterlockedDecrement(&m_lTypeChecksWaiting);
  }
  return S_OK;
}

HRESULT CRecordingRenderer::DoRenderSample(IMediaSample* sample) {
  Rendered r;
  REFERENCE_TIME stop = 0;
  sample->GetTime(&r.start, &stop);
  CRefTime now;
  if (SUCCEEDED(StreamTime(now))) r.renderedAt = now;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = sample->GetActualDataLength();
  // The bytes are copied because the buffer returns to its allocator after rendering.
  if (data && length > 0) r.bytes.assign(data, data + length);
  // Taken only for the append, so readers are not held up by the copying.
  CAutoLock lock(&m_DataLock);
  m_Rendered.push_back(std::move(r));
  return S_OK;
}

std::vector<CRecordingRenderer::Rendered> CRecordingRenderer::RenderedSamples() {
  CAutoLock lock(&m_DataLock);
  return m_Rendered;
}

size_t CRecordingRenderer::RenderedCount() {
  CAutoLock lock(&m_DataLock);
  return m_Rendered.size();
}

bool CRecordingRenderer::WaitForRendered(size_t count, DWORD timeoutMs) {
  return WaitUntil([&] { return RenderedCount() >= count; }, timeoutMs);
}

void CRecordingRenderer::Clear() {
  CAutoLock lock(&m_DataLock);
  m_Rendered.clear();
}
