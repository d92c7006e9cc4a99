// Reads a dialog template header, its font and every item from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "ui/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TemplateHeader header;
  if (!ReadTemplateHeader(data, size, &header)) return 0;
  TemplateFont font;
  ReadTemplateFont(data, size, &font);
  size_t offset = header.firstItem;
  for (int i = 0; i < header.itemCount; ++i) {
    TemplateItem item;
    if (!ReadTemplateItem(data, size, header.extended, offset, &item)) break;
    offset = item.next;
  }
  return 0;
}
