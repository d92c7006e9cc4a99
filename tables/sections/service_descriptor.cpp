/*
 * Reads a type byte and two length-prefixed names; the names are spans that own nothing, so the
 * descriptor's bytes must outlive the result.
 */
#include "tables/sections/service_descriptor.h"

#include "common/bounded_reader.h"

bool DecodeServiceDescriptor(std::span<const uint8_t> data, ServiceDescriptor& out) {
  out = ServiceDescriptor{};
  BoundedReader r(data.data(), data.size());
  out.service_type = r.U8();
  BoundedReader provider = r.Sub(r.U8());
  out.service_provider_name = {provider.Data(), provider.Size()};
  BoundedReader name = r.Sub(r.U8());
  out.service_name = {name.Data(), name.Size()};
  return r.Ok() && r.AtEnd();
}
