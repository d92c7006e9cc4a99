/*
 * Builds the whole dump in memory, turns its line ends into CR LF and hands the bytes to a
 * whole-file replacement at the resolved path.
 */
#include "common/data_file_path.h"
#include "common/format_text.h"
#include "common/replace_file_whole.h"
#include "tables/text/dvb_text.h"
#include "tables/names/psip_dump.h"

namespace {

// The order matters: the first two functions share a signature, so swapping them would still
// compile.
const PsipDumpServices kServices = {FormatLocalTime, FormatGpsTime, DecodeDvbText};

}  // namespace

bool WritePsipDump(const SortedList<SectionNode>& store) {
  wchar_t path[kPathCapacity];
  return DataFilePath(L"PSIP.txt", path) && WritePsipDumpTo(store, path);
}

bool WritePsipDumpTo(const SortedList<SectionNode>& store, const wchar_t* path) {
  std::string text = FormatPsipDump(store, kServices);
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  // The old dump stays whole until the new one is.
  return ReplaceFileWhole(path, crlf.data(), crlf.size()) == ERROR_SUCCESS;
}
