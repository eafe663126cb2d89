/*
 * Expands a typed scan target into address texts. expandScanTarget tries a single address first,
 * then sends text with a "/" to expandCidr and text with a "-" to expandRange. Single addresses
 * and subnets pass through host-order integers and come out as dotted quads, while a range keeps
 * its prefix as typed. Unusable input leaves as ScanTargetError, never as an empty list.
 */
#include "lan/scan_target.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/strfmt.h"
#include "common/text.h"

namespace lumeno::lan {

namespace {

// The top byte is the first octet: 0xC0A83217 gives 192.168.50.23.
std::string dotted(std::uint32_t hostOrder) {
  return std::to_string(hostOrder >> 24) + "." + std::to_string((hostOrder >> 16) & 0xFF) + "." +
         std::to_string((hostOrder >> 8) & 0xFF) + "." + std::to_string(hostOrder & 0xFF);
}

std::optional<std::uint32_t> parseDottedQuad(const std::string& text) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) != 1) return std::nullopt;
  return ntohl(v4.s_addr);
}

std::optional<in6_addr> parseIPv6(const std::string& text) {
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
  return v6;
}

// The IPv4 address sits in the last four bytes, first octet first. Callers check beforehand that
// the address is of the mapped form.
std::uint32_t mappedIPv4(const in6_addr& v6) {
  return (std::uint32_t{v6.s6_addr[12]} << 24) | (std::uint32_t{v6.s6_addr[13]} << 16) |
         (std::uint32_t{v6.s6_addr[14]} << 8) | std::uint32_t{v6.s6_addr[15]};
}

// Dotted quad, or the IPv4-mapped IPv6 form of one.
std::optional<std::uint32_t> parseIPv4(const std::string& text) {
  if (auto v4 = parseDottedQuad(text)) return v4;
  if (auto v6 = parseIPv6(text); v6 && IN6_IS_ADDR_V4MAPPED(&*v6)) return mappedIPv4(*v6);
  return std::nullopt;
}

bool isIPAddress(const std::string& text) { return parseDottedQuad(text) || parseIPv6(text); }

// A decimal integer with an optional sign.
std::optional<long long> parseDecimal(std::string text) {
  // from_chars accepts "-" but not "+", so the plus is removed by hand; "+-5" and "++5" must still
  // fail.
  if (!text.empty() && text[0] == '+') {
    text.erase(0, 1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  if (text.empty() || text[0] == '+') return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up, so "12a" fails, as does a number too large for long long.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Three digits at most keep the value below 1000, so it cannot overflow. The upper limit is left
// to the caller because it depends on the address family.
std::optional<int> parsePrefixLength(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string> expandRange(const std::string& target) {
  const ScanTargetError invalid("invalid range " + quoted(target));
  std::size_t lastDot = target.rfind('.');
  if (lastDot == std::string::npos) throw invalid;
  std::string prefix = target.substr(0, lastDot);
  std::string rest = target.substr(lastDot + 1);
  std::size_t dash = rest.find('-');
  if (dash == std::string::npos) throw invalid;
  auto first = parseDecimal(trimSpace(rest.substr(0, dash)));
  auto last = parseDecimal(trimSpace(rest.substr(dash + 1)));
  // Checking the first address is enough to validate the prefix, since the later ones differ only
  // in an octet already bounded by 255.
  if (!first || !last || *first < 0 || *last > 255 || *last < *first ||
      !isIPAddress(prefix + "." + std::to_string(*first))) {
    throw invalid;
  }
  std::vector<std::string> out;
  for (long long n = *first; n <= *last; ++n) out.push_back(prefix + "." + std::to_string(n));
  return out;
}

std::vector<std::string> expandCidr(const std::string& target) {
  const ScanTargetError invalid("invalid CIDR " + quoted(target) +
                                ": invalid CIDR address: " + target);
  std::size_t slash = target.find('/');
  std::string addressText = target.substr(0, slash);
  auto length = parsePrefixLength(target.substr(slash + 1));
  if (!length) throw invalid;

  std::uint32_t address = 0;
  int prefix = *length;
  if (auto v4 = parseDottedQuad(addressText)) {
    if (prefix > 32) throw invalid;
    address = *v4;
  } else if (auto v6 = parseIPv6(addressText)) {
    if (prefix > 128) throw invalid;
    if (!IN6_IS_ADDR_V4MAPPED(&*v6) || prefix < 96) {
      throw ScanTargetError("only IPv4 subnets are supported");
    }
    address = mappedIPv4(*v6);
    prefix -= 96;
  } else {
    throw invalid;
  }

  int hostBits = 32 - prefix;
  // This limit also keeps the shift below within 32 bits; a /0 would otherwise shift by 32, which
  // is undefined.
  if (hostBits > 10)
    throw ScanTargetError("subnet too large — /22 (1024 addresses) is the maximum");
  std::uint32_t size = std::uint32_t{1} << hostBits;
  std::uint32_t network = address & ~(size - 1);
  std::uint32_t from = 0;
  std::uint32_t to = size;
  if (size >= 3) from = 1, to = size - 1;
  std::vector<std::string> out;
  out.reserve(to - from);
  for (std::uint32_t i = from; i < to; ++i) out.push_back(dotted(network + i));
  return out;
}

}  // namespace

std::vector<std::string> expandScanTarget(const std::string& target) {
  if (target.empty()) throw ScanTargetError("empty scan target");
  if (auto v4 = parseIPv4(target)) return {dotted(*v4)};
  if (target.find('/') == std::string::npos) {
    // An ordinary IPv6 address such as fe80::1 also ends up here and gets this hint.
    if (target.find('-') == std::string::npos) {
      throw ScanTargetError(
          "enter an IP address (192.168.50.23), a CIDR subnet (192.168.50.0/24) or a range "
          "(192.168.50.1-254)");
    }
    return expandRange(target);
  }
  return expandCidr(target);
}

}  // namespace lumeno::lan
