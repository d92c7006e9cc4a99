// The program-stream analyzer and its header walk over any bytes: whether they are a program
// stream, the streams and formats found, the duration, and a scan and walk over all headers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "demux/program_stream_analyzer.h"
#include "memory_byte_reader.h"

namespace {

struct CountingPins : CIAnalyzerPins {
  HRESULT CreateMappedPin(const PsStreamFormat& format, uint32_t) override {
    checksum += format.video.width + format.wave.channels + format.audio.samplesPerSec;
    return S_OK;
  }
  uint64_t checksum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryByteReader reader(std::vector<uint8_t>(data, data + size));
  {
    CountingPins pins;
    CMpeg2ProgramStreamAnalyzer analyzer(&pins, &reader);
    if (analyzer.IsProgramStream()) analyzer.FindStreams();
    int64_t bytes = 0, duration = 0;
    analyzer.GetDuration(&bytes, &duration);
  }
  CMpeg2ProgramStreamSniffer sniffer(&reader);
  int64_t position = 0;
  const uint8_t* header = nullptr;
  uint32_t available = 0;
  HRESULT hr = sniffer.ScanForHeader(&position, &header, &available);
  for (int i = 0; SUCCEEDED(hr) && i < 10000; ++i) hr = sniffer.NextHeader(&position, &header, &available);
  return 0;
}
