/*
 * Translates between public content values and parser types through two constant tables, forwards
 * by index and backwards by search. On E_INVALIDARG the output is left unwritten.
 */
#include "demux/map_content_types.h"

#include <cstddef>

namespace {

// Index: the public value; entry: the internal parser type.
constexpr uint32_t kPidTypes[] = {8, 0, 9, 10};
// Stream-id content 4 gives parser type 1, and the search turns 1 back into 4. Entries must stay
// distinct within a table, or the search would return the first match only.
constexpr uint32_t kStreamIdTypes[] = {11, 0, 13, 14, 1, 15};

template <size_t N>
HRESULT Forward(const uint32_t (&table)[N], uint32_t content, uint32_t* parserType) {
  if (content >= N) return E_INVALIDARG;
  *parserType = table[content];
  return S_OK;
}

template <size_t N>
HRESULT Inverse(const uint32_t (&table)[N], uint32_t parserType, uint32_t* content) {
  for (uint32_t i = 0; i < N; ++i) {
    if (table[i] == parserType) {
      *content = i;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

}  // namespace

HRESULT PidContentToParserType(uint32_t content, uint32_t* parserType) {
  return Forward(kPidTypes, content, parserType);
}
HRESULT ParserTypeToPidContent(uint32_t parserType, uint32_t* content) {
  return Inverse(kPidTypes, parserType, content);
}
HRESULT StreamIdContentToParserType(uint32_t content, uint32_t* parserType) {
  return Forward(kStreamIdTypes, content, parserType);
}
HRESULT ParserTypeToStreamIdContent(uint32_t parserType, uint32_t* content) {
  return Inverse(kStreamIdTypes, parserType, content);
}
