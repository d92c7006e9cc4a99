/*
 * Lends media samples through recycled wrappers. Wrap takes one from the free list or allocates
 * it, and the last Release drops the media sample and returns the wrapper to its pool.
 */
#include "demux/win/win_samples.h"

#include <new>

uint32_t CWinOutputSample::Release() {
  LONG left = InterlockedDecrement(&refs_);
  if (left == 0) {
    // The sample is let go before GiveBack, since another thread may reuse the wrapper from then
    // on.
    IMediaSample* sample = sample_;
    sample_ = nullptr;
    if (sample) sample->Release();
    pool_->GiveBack(this);
  }
  return uint32_t(left);
}

HRESULT CWinOutputSample::SetTypeSpecificPid(uint32_t pid) {
  IMediaSample2* sample2 = nullptr;
  HRESULT hr = sample_->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2));
  if (FAILED(hr)) return hr;
  AM_SAMPLE2_PROPERTIES props{};
  hr = sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
  if (SUCCEEDED(hr)) {
    // The PID takes the low 13 bits and the other flags stay: 0x4005 with PID 0x1E0 becomes
    // 0x41E0.
    props.dwTypeSpecificFlags = (props.dwTypeSpecificFlags & ~0x1FFFu) | (pid & 0x1FFF);
    hr = sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props));
  }
  sample2->Release();
  return hr;
}

CWinOutputSamplePool::~CWinOutputSamplePool() {
  for (CWinOutputSample* wrapper : free_) delete wrapper;
}

CWinOutputSample* CWinOutputSamplePool::Wrap(IMediaSample* sample) {
  CWinOutputSample* wrapper = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!free_.empty()) {
      wrapper = free_.back();
      free_.pop_back();
    }
  }
  if (!wrapper) wrapper = new (std::nothrow) CWinOutputSample;
  // On null the caller still owns its reference to the sample.
  if (!wrapper) return nullptr;
  wrapper->pool_ = this;
  wrapper->sample_ = sample;
  wrapper->refs_ = 1;
  return wrapper;
}

void CWinOutputSamplePool::GiveBack(CWinOutputSample* wrapper) {
  std::lock_guard<std::mutex> guard(lock_);
  try {
    free_.push_back(wrapper);
  } catch (...) {
    delete wrapper;
  }
}
