/*
 * Parsers live by a reference count that starts at one for their creator, and the optional hooks
 * do nothing unless overridden.
 */
#include "demux/demux_base_parser.h"

CDemuxBaseParser::CDemuxBaseParser(uint32_t timeout, DemuxStats* stats, bool statsOn)
    : timeout_(timeout), stats_(stats), statsOn_(statsOn) {
  if (stats_) stats_->AddRef();
}

CDemuxBaseParser::~CDemuxBaseParser() {
  if (stats_) stats_->Release();
}

uint32_t CDemuxBaseParser::Release() {
  uint32_t left = --refs_;
  // No member may be touched after this, hence the local count.
  if (left == 0) delete this;
  return left;
}

void CDemuxBaseParser::FlushBuffer(ResyncRequest*) {}
void CDemuxBaseParser::Restart() {}
void CDemuxBaseParser::Reset(bool) {}
void CDemuxBaseParser::OnDeactivate() {}
void CDemuxBaseParser::Resync() {}
