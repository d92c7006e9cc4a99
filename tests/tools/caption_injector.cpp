// Inserts ATSC A/53 caption user data into an MPEG-2 video elementary stream: after each
// picture's extensions and user data, a "GA94" cc_data structure carrying the EIA-608 field-1
// pair of the picture's display index k. ffmpeg then reads the captions back as an independent
// check of the extractor.
//
// caption_injector [--mixed] in.m2v out.m2v
//   --mixed  also carry what a reader must drop: field-2 pairs, DTVCC constructs, constructs
//            with cc_valid 0, null pairs in place of every seventh picture's pair, and a second
//            field-1 pair in every fifth picture.
#include <cstdio>
#include <cstring>

#include "tests/tools/caption_injection.h"
#include "tests/tools/elementary_streams.h"

namespace {

// The pair of display index k: a capital letter and a small letter.
CcConstruct PairFor(int k) { return {0xFC, OddParity(uint8_t('A' + k % 26)), OddParity(uint8_t('a' + (k / 26) % 26))}; }

Bytes UserData(int k, bool mixed) {
  std::vector<CcConstruct> constructs;
  constructs.push_back(mixed && k % 7 == 3 ? CcConstruct{0xFC, 0x80, 0x80} : PairFor(k));
  if (mixed) {
    constructs.push_back({0xFD, 0x94, 0x2C});                  // field 2
    constructs.push_back({0xFF, 0x02, 0x21});                  // DTVCC packet start
    constructs.push_back({0xFE, 0x00, 0x00});                  // DTVCC packet data
    constructs.push_back({0xF8, 0xC1, 0xC2});                  // cc_valid 0, field 1
    if (k % 5 == 0) constructs.push_back({0xFC, 0xA1, 0xA2});  // a second field-1 pair: "!" with parity, "\""
  }
  return CaptionUserData(constructs);
}

}  // namespace

int main(int argc, char** argv) {
  bool mixed = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--mixed") == 0) {
    mixed = true;
    ++arg;
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: caption_injector [--mixed] in.m2v out.m2v\n");
    return 2;
  }
  Bytes data;
  if (!ReadFileBytes(argv[arg], data)) {
    std::fprintf(stderr, "cannot open %s\n", argv[arg]);
    return 1;
  }
  int pictures = 0;
  const Bytes out = InjectPictureUserData(
      data, [mixed](int k) { return UserData(k, mixed); }, &pictures);
  if (!WriteFileBytes(argv[arg + 1], out)) {
    std::fprintf(stderr, "cannot write %s\n", argv[arg + 1]);
    return 1;
  }
  std::fprintf(stderr, "%d pictures, %d with captions\n", pictures, pictures);
  return 0;
}
