#include <cstdio>

#include "common/data_file_path.h"
#include "common/format_text.h"
#include "tables/text/dvb_text.h"
#include "tables/names/psip_dump.h"

namespace {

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
  FILE* file = _wfopen(path, L"wb");
  if (!file) return false;
  bool ok = fwrite(crlf.data(), 1, crlf.size(), file) == crlf.size();
  ok = (fclose(file) == 0) && ok;
  return ok;
}
