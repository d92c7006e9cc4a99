// Any file: reading stays inside it, and what was taken from it saves and reads back the same.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/settings_codec.h"
#include "tests/app/settings_test_support.h"

namespace {

// A cleared state: the reader only appends to the tables, so zeros do (and cost less than
// making 512 fresh timer records per input).
std::unique_ptr<TunerManager> NewState() {
  auto state = std::make_unique<TunerManager>();
  std::memset(static_cast<void*>(state.get()), 0, sizeof(TunerManager));
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto state = NewState();
  FreeChannelList();
  BoundedReader file(data, size);
  ReadSettingsChunks(file, state.get());

  MemorySink saved;
  if (!WriteSettingsChunks(saved, *state)) std::abort();
  FreeChannelList();
  auto again = NewState();
  BoundedReader reread(saved.bytes.data(), saved.bytes.size());
  SettingsReadResult result = ReadSettingsChunks(reread, again.get());
  if (result.damaged || result.malformed) std::abort();
  MemorySink resaved;
  WriteSettingsChunks(resaved, *again);
  FreeChannelList();
  if (resaved.bytes != saved.bytes) std::abort();
  return 0;
}
