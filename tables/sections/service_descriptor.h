// service_descriptor (EN 300 468 6.2.33, tag 0x48): a service's type, provider and name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint8_t kServiceDescriptorTag = 0x48;

struct ServiceDescriptor {
  uint8_t service_type = 0;
  std::span<const uint8_t> service_provider_name;  // DVB text with its character-table selector
  std::span<const uint8_t> service_name;           // the same
};

// False when a length runs past the descriptor's bytes; a name cut short is kept cut.
bool DecodeServiceDescriptor(std::span<const uint8_t> data, ServiceDescriptor& out);
