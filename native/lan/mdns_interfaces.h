#pragma once

#include <asio/ip/address.hpp>
#include <asio/ip/address_v4.hpp>
#include <string>
#include <vector>

namespace lumeno::lan {

struct InterfaceInfo {
  std::string name;
  unsigned index = 0;
  unsigned flags = 0;  // IFF_* bits
  std::vector<asio::ip::address> addresses;
};

struct MdnsInterface {
  std::string name;
  unsigned index = 0;
  asio::ip::address_v4 address;
};

// The system's interfaces in index order, each with its addresses in listing order; empty when
// the listing fails.
std::vector<InterfaceInfo> listInterfaces();

// Interfaces that are up, multicast-capable and not loopback, each with its first IPv4 address
// (an IPv4-mapped IPv6 address counts); interfaces without one are left out. Order is kept.
std::vector<MdnsInterface> selectMdnsInterfaces(const std::vector<InterfaceInfo>& interfaces);

}  // namespace lumeno::lan
