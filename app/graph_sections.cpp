// The road of a table section after the poll pops it: check, handler, section store.
#include "app/bda_filter_graph.h"
#include "common/modulation.h"
#include "tables/sections/dvb_eit.h"
#include "tables/sections/section_store.h"
#include "tables/sections/section_validators.h"
#include "tables/sections/table_handlers.h"

void CBDAFilterGraph::OnSection(const uint8_t* section, long length, long channelMap, long physicalChannel,
                                long modulation, long, uint16_t pid) {
  // Handlers read fixed offsets: nothing that is not a whole section goes further.
  if (!section || length < 3 || !ValidateSectionLength(section, size_t(length))) return;
  const size_t size = size_t(length);
  const uint8_t physical = uint8_t(physicalChannel);
  bool keep = true;
  switch (section[0]) {
    case 0x00:
      keep = ValidatePat(section, size);
      if (keep) ParsePat(*this, section, physical);
      break;
    case 0x42:
    case 0x46:
      keep = SectionLength(section) <= 1021;
      break;
    case 0x4E:
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x5F:
      ParseDvbEit(section, size, physical, pid);  // checks the section itself; stored either way
      break;
    case 0xC7:
      keep = ValidateMgt(section, size);
      if (keep) ParseMgt(section, size, physical);
      break;
    case 0xC8:
    case 0xC9:
      keep = ValidateVct(section, size);
      if (keep) ParseVct(*this, section, physical, uint8_t(channelMap), ModulationToByte(uint32_t(modulation)));
      break;
    case 0xCB:
      keep = ValidateAtscEit(section, size);
      if (keep) ParseAtscEit(section, size, physical, pid);
      break;
    case 0xCC:
      if (ValidateEtt(section, size)) ParseEtt(section, size, physical);
      break;
    case 0xCD:
      if (ValidateStt(section, size)) ParseStt(*this, section, physical);
      break;
    default:
      break;
  }
  if (keep) StoreSection(section, size, uint32_t(modulation), uint32_t(channelMap), uint32_t(physicalChannel), pid);
}
