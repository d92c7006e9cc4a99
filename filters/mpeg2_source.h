// CMPEG2Source ("MPEG-2 Source"): plays the application's program-stream recordings, one ".mpg"
// file or the ring of files a recording list (".lst") names while a writer keeps extending it.
// One worker reads 2,048-byte blocks through the program-stream scanner and pushes MPEG-2 video,
// AC-3 and the channel info stream out of the pins "Video", "Audio" and "Text".
#pragma once

#include <windows.h>
#include <strmif.h>

#include "filters/impeg2_source.h"
#include "filters/program_stream_scanner.h"
#include "filters/recording_list.h"
#include "filters/source_filter.h"

// {F6CC206A-8A74-4751-8E8C-835770DF3027}
inline constexpr GUID CLSID_TolvaneWorksMPEG2Source = {
    0xF6CC206A, 0x8A74, 0x4751, {0x8E, 0x8C, 0x83, 0x57, 0x70, 0xDF, 0x30, 0x27}};

class CPin;
class CProgramStreamReader;
class CMPEG2SourceSeeking;

class CMPEG2Source : public CSourceFilter, public IFileSourceFilter, public IMPEG2Source {
 public:
  // File names hold at most 255 units.
  static constexpr size_t kNameUnits = 256;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CMPEG2Source() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFileSourceFilter. A ".lst" name (exactly so) plays the recording list, which may not exist
  // yet; any other name one program-stream file, whose opening failure is returned.
  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* pmt) override;
  // IMPEG2Source
  STDMETHODIMP SetSinkFilter(IBaseFilter* filter) override;
  // IMediaFilter: the worker starts with the first pause and ends with Stop.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD msTimeout, FILTER_STATE* state) override;

  // Seeking, for the pins.
  CMPEG2SourceSeeking* Seeking() { return m_pSeeking; }
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest);
  HRESULT ReadDuration(LONGLONG* duration);
  // Flushes and restarts the worker at the new start (a seek or a new rate).
  HRESULT Reposition();

 protected:
  HRESULT DoBufferProcessingLoop() override;
  // Not used: the loop above fills every pin itself.
  HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }

 private:
  CMPEG2Source(LPUNKNOWN outer, HRESULT* phr);

  bool ListMode() const { return m_ListName[0] != 0; }
  // Under the data lock.
  HRESULT LoadFileList();
  HRESULT ReloadFileList();
  void ApplyList(const RecordingList& list);
  CProgramStreamReader* ReaderOf(int32_t index) const;
  REFERENCE_TIME SeekToTime(REFERENCE_TIME target);
  // Reads one block into the scanner; true at the end of a single file.
  bool ReadBlock(DWORD* read);
  // Moves reading to the file at `index`; a jump passes over what was not read.
  void EnterFile(int32_t index, bool jump);
  void Restamp();
  // Outside the data lock: empties one stream's ring into samples of its pin.
  void Drain(int stream);
  // Waits a little for a command; true when one is pending.
  bool WaitForCommand(DWORD ms);

  CProgramStreamReader* m_Readers[kRecordingListSlots] = {};
  int32_t m_ReaderIndex[kRecordingListSlots];  // the file index each slot's reader reads
  RecordingList m_List;
  bool m_bListRead = false;
  DWORD m_LastReload = 0;
  CCritSec m_SeekLock;
  CMPEG2SourceSeeking* m_pSeeking = nullptr;
  CProgramStreamReader* m_pSingle = nullptr;
  CPin* m_pPins[3] = {};
  int32_t m_CurrentIndex = -1;
  bool m_bFileReplaced = false;          // the list named another file at the current index
  IBaseFilter* m_pSinkFilter = nullptr;  // not referenced
  wchar_t m_ListName[kNameUnits] = {};
  wchar_t m_FileName[kNameUnits] = {};
  volatile LONG m_Discontinuity[3] = {1, 1, 1};
  REFERENCE_TIME m_StartPosition = 0;  // where the time stamps count from (worker only)
  bool m_bRestamp = false;             // a jump waits for its first pack clock to restamp
  bool m_bNewSegment = false;          // restamped: a new segment goes out before the samples
  int64_t m_JumpedFrom = -1;           // the last pack clock read before that jump, -1 none
  ProgramStreamScanner m_Scanner;
  uint8_t m_Block[2048];
};
