/*
 * Formats the section store as text, converts the line ends and writes the result to a file.
 */
#include <cstdio>

#include "app/data_folder.h"
#include "app/format_text.h"
#include "tables/dvb_text.h"
#include "tables/psip_dump.h"

namespace {

const PsipDumpServices kServices = {FormatLocalTime, FormatGpsTime, DecodeDvbText};

}  // namespace

bool WritePsipDump(const SortedList<SectionNode>& store) {
  wchar_t path[MAX_PATH];
  return DataFilePath(L"PSIP.txt", path) && WritePsipDumpTo(store, path);
}

bool WritePsipDumpTo(const SortedList<SectionNode>& store, const wchar_t* path) {
  std::string text = FormatPsipDump(store, kServices);
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // The file is opened in binary mode, so this is the only place where the CR is added.
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  FILE* file = _wfopen(path, L"wb");
  if (!file) return false;
  bool ok = fwrite(crlf.data(), 1, crlf.size(), file) == crlf.size();
  // fclose comes first so that it runs even after a short write; it also reports a failed final
  // flush.
  ok = (fclose(file) == 0) && ok;
  return ok;
}
