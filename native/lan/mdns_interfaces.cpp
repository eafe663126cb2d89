/*
 * Turns the system's flat address list into one entry per interface, then picks an IPv4 address
 * for each interface that can carry multicast. listInterfaces makes the system calls;
 * selectMdnsInterfaces works on its argument alone, so it can also be given a hand-made list. The
 * order set by the first function is carried through by the second.
 */
#include "lan/mdns_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace lumeno::lan {

std::vector<InterfaceInfo> listInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<InterfaceInfo> out;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_name == nullptr) continue;
    // getifaddrs gives one entry per address, so a name can recur; entries with the same name are
    // merged here.
    auto found = std::find_if(out.begin(), out.end(),
                              [&](const InterfaceInfo& info) { return info.name == it->ifa_name; });
    if (found == out.end()) {
      InterfaceInfo info;
      info.name = it->ifa_name;
      info.index = if_nametoindex(it->ifa_name);
      info.flags = it->ifa_flags;
      out.push_back(std::move(info));
      // push_back may move the storage, so the iterator has to be taken again.
      found = out.end() - 1;
    }
    const sockaddr* sa = it->ifa_addr;
    // An interface without an address stays in the list with its flags and no addresses.
    if (sa == nullptr) continue;
    if (sa->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
      // address_v4 takes the number in host byte order, hence ntohl.
      found->addresses.emplace_back(asio::ip::address_v4(ntohl(in->sin_addr.s_addr)));
    } else if (sa->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
      std::array<unsigned char, 16> bytes{};
      std::memcpy(bytes.data(), in6->sin6_addr.s6_addr, bytes.size());
      found->addresses.emplace_back(asio::ip::address_v6(bytes, in6->sin6_scope_id));
    }
  }
  freeifaddrs(list);
  // A stable sort keeps listing order among equal indexes, such as the 0 that if_nametoindex
  // returns on failure.
  std::stable_sort(out.begin(), out.end(), [](const InterfaceInfo& a, const InterfaceInfo& b) {
    return a.index < b.index;
  });
  return out;
}

std::vector<MdnsInterface> selectMdnsInterfaces(const std::vector<InterfaceInfo>& interfaces) {
  std::vector<MdnsInterface> out;
  for (const auto& info : interfaces) {
    if ((info.flags & IFF_UP) == 0 || (info.flags & IFF_MULTICAST) == 0 ||
        (info.flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    for (const auto& address : info.addresses) {
      if (address.is_v4()) {
        out.push_back({info.name, info.index, address.to_v4()});
        break;
      }
      if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        out.push_back({info.name, info.index,
                       asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6())});
        break;
      }
    }
  }
  return out;
}

}  // namespace lumeno::lan
