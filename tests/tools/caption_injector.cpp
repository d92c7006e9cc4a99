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
#include <string>
#include <vector>

namespace {

uint8_t OddParity(uint8_t c) {
  int ones = 0;
  for (int b = 0; b < 7; ++b) ones += (c >> b) & 1;
  return uint8_t((c & 0x7F) | ((ones & 1) ? 0 : 0x80));
}

// The pair of display index k: a capital letter and a small letter.
void PairFor(int k, uint8_t* out) {
  out[0] = OddParity(uint8_t('A' + k % 26));
  out[1] = OddParity(uint8_t('a' + (k / 26) % 26));
}

std::vector<uint8_t> UserData(int k, bool mixed) {
  std::vector<uint8_t> constructs;
  auto add = [&](uint8_t head, uint8_t a, uint8_t b) {
    constructs.push_back(head);
    constructs.push_back(a);
    constructs.push_back(b);
  };
  uint8_t pair[2];
  PairFor(k, pair);
  if (mixed && k % 7 == 3) {
    add(0xFC, 0x80, 0x80);
  } else {
    add(0xFC, pair[0], pair[1]);
  }
  if (mixed) {
    add(0xFD, 0x94, 0x2C);                  // field 2
    add(0xFF, 0x02, 0x21);                  // DTVCC packet start
    add(0xFE, 0x00, 0x00);                  // DTVCC packet data
    add(0xF8, 0xC1, 0xC2);                  // cc_valid 0, field 1
    if (k % 5 == 0) add(0xFC, 0xA1, 0xA2);  // a second field-1 pair: "!" with parity, "\""
  }
  std::vector<uint8_t> out = {0x00, 0x00, 0x01, 0xB2, 'G', 'A', '9', '4', 0x03};
  out.push_back(uint8_t(0x40 | (constructs.size() / 3)));  // process_cc_data_flag, cc_count
  out.push_back(0xFF);                                     // em_data
  out.insert(out.end(), constructs.begin(), constructs.end());
  out.push_back(0xFF);  // marker_bits
  return out;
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
  std::FILE* in = std::fopen(argv[arg], "rb");
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[arg]);
    return 1;
  }
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(in);

  // Start code positions.
  std::vector<size_t> codes;
  for (size_t i = 0; i + 3 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) codes.push_back(i);
  }

  std::vector<uint8_t> out;
  out.reserve(data.size() + data.size() / 8);
  size_t copied = 0;
  int pictures = 0, gop_base = 0, display = -1, injected = 0;
  bool in_picture = false;
  for (size_t c : codes) {
    uint8_t code = data[c + 3];
    if (in_picture && code != 0xB5 && code != 0xB2) {
      // End of the picture's extensions and user data: the captions go here.
      out.insert(out.end(), data.begin() + long(copied), data.begin() + long(c));
      copied = c;
      std::vector<uint8_t> ud = UserData(display, mixed);
      out.insert(out.end(), ud.begin(), ud.end());
      in_picture = false;
      ++injected;
    }
    if (code == 0xB8) {
      gop_base = pictures;
    } else if (code == 0x00) {
      int temporal_reference = (data[c + 4] << 2) | (data[c + 5] >> 6);
      display = gop_base + temporal_reference;
      ++pictures;
      in_picture = true;
    }
  }
  out.insert(out.end(), data.begin() + long(copied), data.end());

  std::FILE* f = std::fopen(argv[arg + 1], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[arg + 1]);
    return 1;
  }
  std::fclose(f);
  std::fprintf(stderr, "%d pictures, %d with captions\n", pictures, injected);
  return 0;
}
