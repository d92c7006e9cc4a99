// A test encoder for ATSC Huffman segments, built by walking the decode trees themselves: the code
// of a character in a context is the path to its leaf in that context's tree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tables/text/atsc_huffman_tables.h"

class HuffmanEncoder {
 public:
  static constexpr int kEndOfString = 0x00;
  static constexpr int kEscape = 0x1B;

  explicit HuffmanEncoder(HuffmanTable table) {
    for (int prior = 0; prior < 128; ++prior) {
      size_t tree = size_t(table.data[2 * prior]) << 8 | table.data[2 * prior + 1];
      Collect(table, tree, 0, "", codes_[prior]);
    }
  }

  // Leaf characters of one context's tree with their codes ("0101").
  const std::map<int, std::string>& Codes(int prior) const { return codes_[prior & 0x7F]; }

  // The bit string of `text`: characters missing from a context's tree are escaped as 8-bit
  // literals. Returns false when a needed escape does not exist.
  bool Encode(const std::vector<uint8_t>& text, std::string& bits, int* lastPrior = nullptr) const {
    int prior = 0;
    for (uint8_t c : text) {
      const auto& codes = Codes(prior);
      auto it = c < 0x80 && c != kEndOfString && c != kEscape ? codes.find(c) : codes.end();
      if (it != codes.end()) {
        bits += it->second;
      } else {
        auto esc = codes.find(kEscape);
        if (esc == codes.end()) return false;
        bits += esc->second;
        for (int b = 7; b >= 0; --b) bits += (c >> b & 1) ? '1' : '0';
      }
      prior = c;
    }
    if (lastPrior) *lastPrior = prior;
    return true;
  }

  // A whole segment: the text, then the end code where the last context has one, else padding
  // bits that complete no code of that context (most contexts of the tables have no end code).
  bool EncodeSegment(const std::vector<uint8_t>& text, std::vector<uint8_t>& bytes) const {
    std::string bits;
    int prior = 0;
    if (!Encode(text, bits, &prior)) return false;
    const auto& codes = Codes(prior);
    auto end = codes.find(kEndOfString);
    if (end != codes.end()) {
      bits += end->second;
      bytes = Pack(bits, '1');
      return true;
    }
    size_t padLength = (8 - bits.size() % 8) % 8;
    for (unsigned pattern = 0; pattern < (1u << padLength); ++pattern) {
      std::string pad;
      for (size_t i = 0; i < padLength; ++i) pad += (pattern >> (padLength - 1 - i) & 1) ? '1' : '0';
      bool completesCode = false;
      for (const auto& entry : codes)
        completesCode |= pad.compare(0, entry.second.size(), entry.second) == 0 && pad.size() >= entry.second.size();
      if (!completesCode) {
        bytes = Pack(bits + pad);
        return true;
      }
    }
    // Every padding completes a code in this small tree: end with an escape whose literal is cut
    // short instead, which writes nothing.
    auto esc = codes.find(kEscape);
    if (esc == codes.end()) return false;
    bytes = Pack(bits + esc->second);
    return true;
  }

  // Packs bits most significant first; the tail is padded with `pad` bits.
  static std::vector<uint8_t> Pack(const std::string& bits, char pad = '0') {
    std::string padded = bits;
    while (padded.size() % 8) padded += pad;
    std::vector<uint8_t> out(padded.size() / 8);
    for (size_t i = 0; i < padded.size(); ++i)
      if (padded[i] == '1') out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
  }

 private:
  static void Collect(HuffmanTable table, size_t tree, unsigned node, const std::string& path,
                      std::map<int, std::string>& codes) {
    if (path.size() > 40) return;  // guards against a malformed table looping
    for (int bit = 0; bit < 2; ++bit) {
      size_t at = tree + node * 2 + bit;
      if (at >= table.size) return;
      uint8_t v = table.data[at];
      std::string p = path + char('0' + bit);
      if (v >= 0x80)
        codes.emplace(v & 0x7F, p);
      else
        Collect(table, tree, v, p, codes);
    }
  }

  std::map<int, std::string> codes_[128];
};
