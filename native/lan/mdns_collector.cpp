/*
 * Builds a list of devices from mDNS responses. ingest walks a packet's sections with a Cursor and
 * passes answers and additionals to handleRecord, which files what it learns in maps: instances by
 * name and sender, addresses by host name, and instances by the host they point to. Records may
 * arrive in any order or packet, so hosts and addresses are not joined until devices() is called.
 * One mutex guards the maps; ingest and devices() take it, while handleRecord and deviceFor expect
 * it to be held.
 */
#include "lan/mdns_collector.h"

#include <algorithm>
#include <memory>

#include "common/text.h"
#include "lan/dns_text.h"
#include "lan/ldns_include.h"

namespace lumeno::lan {

namespace {

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypePtr = 12;
constexpr std::uint16_t kTypeTxt = 16;
constexpr std::uint16_t kTypeSrv = 33;
constexpr std::size_t kHeaderSize = 12;

struct RdfFree {
  void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
struct RrFree {
  void operator()(ldns_rr* rr) const { ldns_rr_free(rr); }
};
using RdfPtr = std::unique_ptr<ldns_rdf, RdfFree>;
using RrPtr = std::unique_ptr<ldns_rr, RrFree>;

std::uint16_t read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void appendUnique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Reads a possibly compressed name at *pos; advances *pos past it.
bool readName(const std::uint8_t* wire, std::size_t max, std::size_t* pos, std::string& text) {
  ldns_rdf* raw = nullptr;
  // ldns follows compression pointers, so wireNameToText receives a plain name.
  if (ldns_wire2dname(&raw, wire, max, pos) != LDNS_STATUS_OK) return false;
  RdfPtr name(raw);
  return wireNameToText(ldns_rdf_data(name.get()), ldns_rdf_size(name.get()), text);
}

bool dnameText(const ldns_rdf* rdf, std::string& text) {
  return rdf != nullptr && ldns_rdf_get_type(rdf) == LDNS_RDF_TYPE_DNAME &&
         wireNameToText(ldns_rdf_data(rdf), ldns_rdf_size(rdf), text);
}

}  // namespace

// A read position in the whole message, not in a slice, because compression pointers count from
// the message start.
struct MdnsCollector::Cursor {
  const std::uint8_t* wire;
  std::size_t max;
  std::size_t pos;
};

// Parsing stops at the first malformed record, but what earlier records added is kept.
void MdnsCollector::ingest(std::span<const std::uint8_t> packet, const std::string& source) {
  Cursor cursor{packet.data(), packet.size(), kHeaderSize};
  if (packet.size() < kHeaderSize) return;
  const std::uint8_t* wire = packet.data();
  if ((wire[2] & 0x80) == 0) return;  // a query, not a response
  std::uint16_t questions = read16(wire + 4);
  std::uint16_t answers = read16(wire + 6);
  std::uint16_t authorities = read16(wire + 8);
  std::uint16_t additionals = read16(wire + 10);

  for (std::uint16_t i = 0; i < questions; ++i) {
    std::string ignored;
    if (!readName(wire, cursor.max, &cursor.pos, ignored)) return;
    if (cursor.pos + 4 > cursor.max) return;
    cursor.pos += 4;
  }

  std::lock_guard lock(mu_);
  for (std::uint16_t i = 0; i < answers; ++i) {
    if (!handleRecord(cursor, source)) return;
  }
  // Authority records are not used, but they have to be stepped over to find where the additionals
  // begin.
  for (std::uint16_t i = 0; i < authorities; ++i) {
    std::string ignored;
    if (!readName(wire, cursor.max, &cursor.pos, ignored)) return;
    if (cursor.pos + 10 > cursor.max) return;
    // Ten fixed bytes follow the name: type, class, TTL and, at offset 8, the data length. With
    // pos 50 and length 4 the record ends at 64.
    std::size_t rdataEnd = cursor.pos + 10 + read16(wire + cursor.pos + 8);
    if (rdataEnd > cursor.max) return;
    cursor.pos = rdataEnd;
  }
  for (std::uint16_t i = 0; i < additionals; ++i) {
    if (!handleRecord(cursor, source)) return;
  }
}

// False tells ingest to give up on the packet; a well-formed record of no interest returns true.
bool MdnsCollector::handleRecord(Cursor& cursor, const std::string& source) {
  std::string owner;
  if (!readName(cursor.wire, cursor.max, &cursor.pos, owner)) return false;
  if (cursor.pos + 10 > cursor.max) return false;
  const std::uint8_t* fixed = cursor.wire + cursor.pos;
  std::uint16_t type = read16(fixed);
  std::size_t rdataStart = cursor.pos + 10;
  std::size_t rdataEnd = rdataStart + read16(fixed + 8);
  if (rdataEnd > cursor.max) return false;
  std::size_t rdlengthPos = cursor.pos + 8;
  // Moved before the type is looked at, so the early return for other types leaves the cursor on
  // the next record.
  cursor.pos = rdataEnd;

  if (type != kTypeA && type != kTypePtr && type != kTypeTxt && type != kTypeSrv) return true;

  RrPtr rr(ldns_rr_new());
  if (!rr) return false;
  // ldns picks the data layout from the type, so it has to be set before parsing.
  ldns_rr_set_type(rr.get(), static_cast<ldns_rr_type>(type));
  // ldns reads the rdata length itself; compressed names inside the rdata resolve against the
  // whole message.
  if (ldns_wire2rdf(rr.get(), cursor.wire, cursor.max, &rdlengthPos) != LDNS_STATUS_OK)
    return false;
  if (rdlengthPos != rdataEnd) return false;
  std::size_t fields = ldns_rr_rd_count(rr.get());

  switch (type) {
    case kTypeA: {
      const ldns_rdf* rdf = fields == 1 ? ldns_rr_rdf(rr.get(), 0) : nullptr;
      if (rdf == nullptr || ldns_rdf_size(rdf) != 4) return false;
      const std::uint8_t* a = ldns_rdf_data(rdf);
      appendUnique(hostAddrs_[owner], std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
                                          std::to_string(a[2]) + "." + std::to_string(a[3]));
      return true;
    }
    case kTypePtr: {
      std::string target;
      if (fields != 1 || !dnameText(ldns_rr_rdf(rr.get(), 0), target)) return false;
      // The call itself creates the entry, so a PTR to an instance is enough to list a device.
      if (toLowerAscii(owner) == kMdnsService) deviceFor(target, source);
      return true;
    }
    case kTypeTxt: {
      std::vector<std::string> strings;
      for (std::size_t i = 0; i < fields; ++i) {
        const ldns_rdf* rdf = ldns_rr_rdf(rr.get(), i);
        std::size_t size = ldns_rdf_size(rdf);
        const std::uint8_t* data = ldns_rdf_data(rdf);
        // Each string carries its own length byte in front, which has to match the field size.
        if (ldns_rdf_get_type(rdf) != LDNS_RDF_TYPE_STR || size < 1 || data[0] != size - 1) {
          return false;
        }
        strings.emplace_back(reinterpret_cast<const char*>(data + 1), size - 1);
      }
      LocalDevice* device = deviceFor(owner, source);
      if (device == nullptr) return true;
      for (const auto& entry : strings) {
        // Splits at the first equals sign and strips surrounding quotes: id="a=b" gives key id and
        // value a=b. Entries without one are skipped, and a repeated key keeps the last value.
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string value = entry.substr(eq + 1);
        std::size_t first = value.find_first_not_of('"');
        value = first == std::string::npos
                    ? std::string()
                    : value.substr(first, value.find_last_not_of('"') - first + 1);
        device->txt[toValidUtf8(entry.substr(0, eq))] = toValidUtf8(value);
      }
      return true;
    }
    default: {  // SRV
      std::string target;
      if (fields != 4 || !dnameText(ldns_rr_rdf(rr.get(), 3), target)) return false;
      const ldns_rdf* portRdf = ldns_rr_rdf(rr.get(), 2);
      if (ldns_rdf_size(portRdf) != 2) return false;
      LocalDevice* device = deviceFor(owner, source);
      if (device == nullptr) return true;
      // The host is stored without its final dot, while the map key below keeps target as
      // received; devices() adds the dot back for its look-ups.
      device->host = endsWith(target, ".") ? target.substr(0, target.size() - 1) : target;
      device->port = ldns_rdf2native_int16(portRdf);
      // Kept unique, so a repeated announcement does not make the host look shared.
      appendUnique(hostToInstances_[target], owner + "|" + source);
      return true;
    }
  }
}

// Returns the entry for an instance, creating it on first sight, or null when the name is outside
// the service. The sender is part of the key, so two appliances announcing the same name stay
// apart.
LocalDevice* MdnsCollector::deviceFor(const std::string& name, const std::string& source) {
  if (!endsWith(toLowerAscii(name), kMdnsService)) return nullptr;
  std::string key = name + "|" + source;
  auto it = instances_.find(key);
  if (it == instances_.end()) {
    LocalDevice device;
    device.name = instanceLabel(name);
    it = instances_.emplace(key, std::move(device)).first;
  }
  if (!source.empty()) srcAddrs_[key] = source;
  return &it->second;
}

std::vector<LocalDevice> MdnsCollector::devices() const {
  std::lock_guard lock(mu_);
  std::vector<LocalDevice> out;
  out.reserve(instances_.size());
  auto listOf = [](const std::map<std::string, std::vector<std::string>>& table,
                   const std::string& key) -> const std::vector<std::string>* {
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
  };
  for (const auto& [key, device] : instances_) {
    std::vector<std::string> candidates;
    bool shared = false;
    if (!device.host.empty()) {
      for (const std::string& owner : {device.host + ".", device.host}) {
        if (const auto* addrs = listOf(hostAddrs_, owner)) {
          candidates.insert(candidates.end(), addrs->begin(), addrs->end());
        }
      }
      const auto* pointing = listOf(hostToInstances_, device.host + ".");
      shared = pointing != nullptr && pointing->size() > 1;
    }
    auto src = srcAddrs_.find(key);
    std::string source = src == srcAddrs_.end() ? std::string() : src->second;

    LocalDevice copy = device;
    copy.addresses.clear();
    if (!source.empty() && (shared || candidates.empty())) copy.addresses.push_back(source);
    for (const auto& candidate : candidates) appendUnique(copy.addresses, candidate);
    if (!source.empty()) appendUnique(copy.addresses, source);
    out.push_back(std::move(copy));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const LocalDevice& a, const LocalDevice& b) { return a.name < b.name; });
  return out;
}

std::string instanceLabel(const std::string& name) {
  std::size_t at = toLowerAscii(name).find("._mqtt._tcp");
  if (at != std::string::npos && at > 0) return unescapeDNSLabel(name.substr(0, at));
  return endsWith(name, ".") ? name.substr(0, name.size() - 1) : name;
}

std::string unescapeDNSLabel(const std::string& text) {
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos;
         at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
    return s;
  };
  // Only escaped spaces and dots are undone; other escapes stay as written.
  return replaceAll(replaceAll(text, "\\ ", " "), "\\.", ".");
}

}  // namespace lumeno::lan
