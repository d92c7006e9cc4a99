#include "tests/demux/null_demux.h"

#include <algorithm>

#include "common/bounded_reader.h"
#include "demux/buffer_source.h"
#include "demux/non_versioned_psi_parse.h"
#include "demux/pat_section_parser.h"
#include "demux/pcr_parser.h"
#include "demux/pes_stream_parser.h"
#include "demux/pmt_section_parser.h"

// An output that lends the same few buffers over and over and keeps the count of what it is
// given; the table outputs also read their sections.
class NullDemux::Sink : public CBufferSource {
 public:
  Sink(NullDemux* owner, Kind kind) : CBufferSource(true, nullptr, false), owner_(owner), kind_(kind) {}

  HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size) override {
    std::vector<uint8_t>* buffer;
    if (free_.empty()) {
      buffer = new std::vector<uint8_t>(*size);
    } else {
      buffer = free_.back();
      free_.pop_back();
      if (buffer->size() < *size) buffer->resize(*size);
    }
    *handle = buffer;
    *data = buffer->data();
    return S_OK;
  }
  HRESULT Deliver(void*, uint8_t* data, uint32_t length, bool, ResyncRequest*) override {
    ++units;
    bytes += length;
    if (kind_ == Kind::kPat) owner_->OnPat(data, length);
    if (kind_ == Kind::kPmt) owner_->OnPmt(data, length);
    return S_OK;
  }
  HRESULT ReleaseBuffer(void* handle, uint8_t*, uint32_t) override {
    if (handle) free_.push_back(static_cast<std::vector<uint8_t>*>(handle));
    return S_OK;
  }

  uint64_t units = 0;
  uint64_t bytes = 0;

 protected:
  ~Sink() override {
    for (auto* buffer : free_) delete buffer;
  }

 private:
  NullDemux* owner_;
  Kind kind_;
  std::vector<std::vector<uint8_t>*> free_;
};

NullDemux::NullDemux() : mapper_(100, this, nullptr, nullptr) {
  Map(0x0000, Kind::kPat);
  // Not listed in the PAT, but read by every demultiplexer for the service names.
  Map(0x0011, Kind::kServices);
}

NullDemux::~NullDemux() {
  for (Mapping& m : mappings_) {
    mapper_.RemoveParser(m.pid, m.parser);
    m.parser->Release();
    m.sink->Release();
  }
}

const char* NullDemux::KindName(Kind kind) {
  switch (kind) {
    case Kind::kPat: return "PAT";
    case Kind::kPmt: return "PMT";
    case Kind::kServices: return "SDT";
    case Kind::kPes: return "PES";
    case Kind::kSections: return "sections";
    case Kind::kPcr: return "PCR";
  }
  return "?";
}

bool NullDemux::Run(std::FILE* file) {
  std::vector<uint8_t> sample(65536);
  size_t n;
  while ((n = std::fread(sample.data(), 1, sample.size(), file)) > 0) Process(sample.data(), uint32_t(n));
  Finish();
  return !std::ferror(file);
}

void NullDemux::Process(const uint8_t* data, uint32_t length) { mapper_.Process(nullptr, data, length); }

void NullDemux::Finish() {
  // By index: a delivery may map more streams.
  for (size_t i = 0; i < mappings_.size(); ++i)
    if (mappings_[i].kind == Kind::kPes) mappings_[i].parser->FlushBuffer(&mapper_.GetResyncRequest());
}

std::vector<NullDemux::Output> NullDemux::Outputs() const {
  std::vector<Output> outputs;
  for (const Mapping& m : mappings_) outputs.push_back({m.pid, m.kind, m.sink->units, m.sink->bytes});
  std::sort(outputs.begin(), outputs.end(),
            [](const Output& a, const Output& b) { return a.pid != b.pid ? a.pid < b.pid : a.kind < b.kind; });
  return outputs;
}

void NullDemux::OnInputDiscontinuity() {
  for (size_t i = 0; i < mappings_.size(); ++i) mappings_[i].parser->Resync();
  mapper_.Reset();
}

HRESULT NullDemux::CreateStreamClock(uint32_t id, uint64_t* handle) {
  *handle = id;
  return S_OK;
}

HRESULT NullDemux::ConvertPTS(uint64_t, uint32_t, uint64_t pts, ResyncRequest*, int64_t* start, int64_t* stop,
                              int32_t* discontinuity) {
  *start = int64_t(pts) * 1000 / 9;
  *stop = *start + 1;
  *discontinuity = 0;
  return S_OK;
}

void NullDemux::Map(uint32_t pid, Kind kind) {
  for (const Mapping& m : mappings_)
    if (m.pid == pid && m.kind == kind) return;
  auto* sink = new Sink(this, kind);
  HRESULT hr = S_OK;
  CDemuxBaseParser* parser = nullptr;
  switch (kind) {
    case Kind::kPat: parser = new CMpeg2PATSectionParser(-1, sink, nullptr); break;
    case Kind::kPmt: parser = new CMpeg2PMTSectionParser(-1, sink, nullptr); break;
    case Kind::kServices:
    case Kind::kSections: parser = new CMpeg2NonVersionedPSIParse(sink, nullptr); break;
    case Kind::kPes: parser = new CMpeg2PESStreamParser(sink, nullptr, this, pid, nullptr, nullptr, &hr); break;
    case Kind::kPcr: parser = new CMpeg2PCRParser(sink, nullptr); break;
  }
  // Mapped from inside a delivery too: the mapper takes a parser added during its dispatch.
  if (FAILED(hr) || FAILED(mapper_.AddParser(pid, parser))) {
    ++refused_;
    parser->Release();
    sink->Release();
    return;
  }
  mappings_.push_back({pid, kind, sink, parser});
}

// A section's loop ends before its CRC; the parsers deliver only whole sections that check out.
void NullDemux::OnPat(const uint8_t* section, uint32_t length) {
  BoundedReader r(section, length);
  r.U8();  // table_id
  uint32_t end = 3 + (r.U16() & 0x0FFF) - 4;
  r.Skip(5);  // transport_stream_id, version, section numbers
  while (r.Ok() && r.Position() + 4 <= end) {
    uint32_t program = r.U16();
    uint32_t pid = r.U16() & 0x1FFF;
    if (r.Ok() && program != 0) Map(pid, Kind::kPmt);  // program 0 names the network PID
  }
}

void NullDemux::OnPmt(const uint8_t* section, uint32_t length) {
  BoundedReader r(section, length);
  r.U8();
  uint32_t end = 3 + (r.U16() & 0x0FFF) - 4;
  r.Skip(5);  // program_number, version, section numbers
  uint32_t pcrPid = r.U16() & 0x1FFF;
  r.Skip(r.U16() & 0x0FFF);  // program descriptors
  if (r.Ok() && pcrPid != 0x1FFF) Map(pcrPid, Kind::kPcr);
  while (r.Ok() && r.Position() + 5 <= end) {
    uint32_t streamType = r.U8();
    uint32_t pid = r.U16() & 0x1FFF;
    r.Skip(r.U16() & 0x0FFF);  // the stream's descriptors
    if (!r.Ok()) break;
    // Private sections, DSM-CC and splice information travel in sections; the rest in PES.
    bool sections = streamType == 0x05 || (streamType >= 0x0B && streamType <= 0x0D) || streamType == 0x86;
    Map(pid, sections ? Kind::kSections : Kind::kPes);
  }
}
