/*
 * Feeds built and recorded DNS packets to MdnsCollector and compares the devices it then reports.
 * Most behaviour sits in the kScenarios table, whose rows are run by one test with a new collector
 * per row. Separate tests cover a recorded answer, bytes outside ASCII, malformed packets and the
 * two name helpers. Packets come from the Message and record builders, and some are edited after
 * encoding to make compressed or broken forms.
 */
#include "lan/mdns_collector.h"

#include <gtest/gtest.h>

#include <ostream>

#include "lan/tests/mdns_packets.h"

namespace lumeno::lan {

// GoogleTest finds PrintTo through the argument's namespace, so it stays outside the unnamed one.
// A failed comparison then shows devices as JSON.
void PrintTo(const LocalDevice& device, std::ostream* os) { *os << toJson(device).dump(); }

namespace {

using namespace lumeno::lan::testing;

// One datagram and the sender address passed with it; an empty source stands for an unknown
// sender.
struct Heard {
  Bytes packet;
  std::string source;
};

// The wanted devices are compared as a whole vector, so their order and the order of their
// addresses count.
struct Scenario {
  const char* title;
  std::vector<Heard> packets;
  std::vector<LocalDevice> want;
};

// The values are matched to LocalDevice's fields by position, so this has to follow any reordering
// of that struct.
LocalDevice device(std::string name, std::string host, int port, std::vector<std::string> addresses,
                   std::map<std::string, std::string> txt = {}) {
  return {std::move(name), std::move(host), port, std::move(addresses), std::move(txt)};
}

// Puts the PTR in the answer section and the SRV among the additional records, followed by the
// extras. A test that cuts bytes off the end therefore damages the SRV when there are no extras.
Bytes announcement(const std::string& label, const std::string& host, std::uint16_t port,
                   const std::vector<Record>& extra = {}) {
  Message m;
  m.answers = {ptrRecord(service(), instance(label))};
  m.additionals = {srvRecord(instance(label), port, labels(host))};
  m.additionals.insert(m.additionals.end(), extra.begin(), extra.end());
  return encode(m);
}

// A PTR whose target is compressed against the question's name, as responders often send it.
Bytes compressedAnnouncement() {
  Message m;
  m.questions = {service()};
  Bytes out = encode(m);
  // Bytes 6 and 7 of the header hold the answer count, high byte first.
  out[7] = 1;  // one answer follows
  // A pointer to offset 12, where the question's name starts right after the 12-byte header.
  const Bytes owner = {0xC0, 0x0C};
  // The label "Box" followed by the same pointer, which reads as Box._mqtt._tcp.local.
  const Bytes target = {3, 'B', 'o', 'x', 0xC0, 0x0C};
  out.insert(out.end(), owner.begin(), owner.end());
  // The fixed part of the record: type 12 (PTR), class IN with the top bit set, a TTL of 120
  // seconds and a data length of 6.
  out.insert(out.end(),
             {0x00, 12, 0x80, 0x01, 0, 0, 0, 120, 0, static_cast<std::uint8_t>(target.size())});
  out.insert(out.end(), target.begin(), target.end());
  return out;
}

// Answers: a PTR, then an A record whose body is 2 bytes long, then an SRV that is never reached.
Bytes brokenMidway() {
  Message m;
  m.answers = {ptrRecord(service(), instance("Early")), aRecord(labels("h.local"), "10.0.0.1"),
               srvRecord(instance("Early"), 1883, labels("h.local"))};
  // An A record needs four bytes of data. The PTR before it must still count and the SRV after it
  // must not, so the wanted device has an empty host and port 0.
  m.answers[1].rdata.resize(2);
  return encode(m);
}

const Scenario kScenarios[] = {
    {"A records of the host come first, the sender last",
     {{announcement("Lobby", "sentrova-01.local", 1883,
                    {aRecord(labels("sentrova-01.local"), "10.0.0.7"),
                     txtRecord(instance("Lobby"), {"serial=SN100"})}),
       "10.0.0.5"}},
     {device("Lobby", "sentrova-01.local", 1883, {"10.0.0.7", "10.0.0.5"}, {{"serial", "SN100"}})}},
    {"escaped space and dot in the instance label",
     {{announcement("Gate v1.2 west", "gate.local", 1883,
                    {aRecord(labels("gate.local"), "10.0.0.8")}),
       "10.0.0.8"}},
     {device("Gate v1.2 west", "gate.local", 1883, {"10.0.0.8"})}},
    {"two appliances sharing one SRV host each list their own sender first",
     {{announcement("A", "appliance.local", 1883, {aRecord(labels("appliance.local"), "10.0.0.9")}),
       "10.0.0.1"},
      {announcement("B", "appliance.local", 1884, {aRecord(labels("appliance.local"), "10.0.0.9")}),
       "10.0.0.2"}},
     {device("A", "appliance.local", 1883, {"10.0.0.1", "10.0.0.9"}),
      device("B", "appliance.local", 1884, {"10.0.0.2", "10.0.0.9"})}},
    {"one instance heard from two senders is two devices, sender first",
     {{announcement("Twin", "twin.local", 1883, {aRecord(labels("twin.local"), "10.0.0.30")}),
       "10.0.0.3"},
      {announcement("Twin", "twin.local", 1883, {aRecord(labels("twin.local"), "10.0.0.30")}),
       "10.0.0.4"}},
     {device("Twin", "twin.local", 1883, {"10.0.0.3", "10.0.0.30"}),
      device("Twin", "twin.local", 1883, {"10.0.0.4", "10.0.0.30"})}},
    {"SRV without an A record: the sender is the only address",
     {{announcement("NoA", "noa.local", 8883), "192.168.7.20"}},
     {device("NoA", "noa.local", 8883, {"192.168.7.20"})}},
    {"AAAA only adds no address",
     {{announcement("Six", "six.local", 1883, {aaaaRecord(labels("six.local"), "fe80::1")}),
       "192.168.7.21"}},
     {device("Six", "six.local", 1883, {"192.168.7.21"})}},
    {"TXT: quotes stripped, strings without = ignored, later value wins",
     {{encode({true,
               {},
               {txtRecord(instance("T"), {"serial=\"SN-7\"", "flag", "model=X1", "model=X2",
                                          "empty=", "url=a=b", "q=\"\"x\"\""})},
               {},
               {}}),
       "10.0.0.6"}},
     {device("T", "", 0, {"10.0.0.6"},
             {{"serial", "SN-7"}, {"model", "X2"}, {"empty", ""}, {"url", "a=b"}, {"q", "x"}})}},
    {"a query from another host changes nothing",
     {{encode({false, {service()}, {ptrRecord(service(), instance("Q"))}, {}, {}}), "10.0.0.50"}},
     {}},
    {"instance names differing in case stay two devices; the suffix test ignores case",
     {{encode({true,
               {},
               {ptrRecord(labels("_MQTT._TCP.LOCAL"), {"Box", "_MQTT", "_TCP", "LOCAL"}),
                ptrRecord(service(), instance("BOX"))},
               {},
               {}}),
       "10.0.0.10"}},
     {device("BOX", "", 0, {"10.0.0.10"}), device("Box", "", 0, {"10.0.0.10"})}},
    {"other services are ignored",
     {{encode({true,
               {},
               {ptrRecord(labels("_http._tcp.local"), {"Web", "_http", "_tcp", "local"}),
                srvRecord({"Web", "_http", "_tcp", "local"}, 80, labels("web.local"))},
               {},
               {}}),
       "10.0.0.11"}},
     {}},
    {"records after the authority section are applied",
     {{encode({true,
               {},
               {ptrRecord(service(), instance("Auth"))},
               {aRecord(labels("auth.local"), "10.9.9.9"), txtRecord(instance("Auth"), {"x=1"})},
               {srvRecord(instance("Auth"), 1883, labels("auth.local")),
                aRecord(labels("auth.local"), "10.0.0.12")}}),
       "10.0.0.12"}},
     {device("Auth", "auth.local", 1883, {"10.0.0.12"})}},
    {"unknown sender: addresses come from A records only",
     {{announcement("Quiet", "quiet.local", 1883, {aRecord(labels("quiet.local"), "10.0.0.13")}),
       ""}},
     {device("Quiet", "quiet.local", 1883, {"10.0.0.13"})}},
    {"duplicate A records are listed once and the sender is not repeated",
     {{announcement(
           "Dup", "dup.local", 1883,
           {aRecord(labels("dup.local"), "10.0.0.14"), aRecord(labels("dup.local"), "10.0.0.14"),
            aRecord(labels("dup.local"), "10.0.0.15")}),
       "10.0.0.15"}},
     {device("Dup", "dup.local", 1883, {"10.0.0.14", "10.0.0.15"})}},
    {"compressed names resolve against the whole message",
     {{compressedAnnouncement(), "10.0.0.16"}},
     {device("Box", "", 0, {"10.0.0.16"})}},
    {"a malformed record ends the packet, earlier records stay applied",
     {{brokenMidway(), "10.0.0.17"}},
     {device("Early", "", 0, {"10.0.0.17"})}},
    {"devices sort by name in byte order",
     {{announcement("b", "b.local", 1), "10.0.0.20"},
      {announcement("B", "bb.local", 1), "10.0.0.21"},
      {announcement("a", "a.local", 1), "10.0.0.22"}},
     {device("B", "bb.local", 1, {"10.0.0.21"}), device("a", "a.local", 1, {"10.0.0.22"}),
      device("b", "b.local", 1, {"10.0.0.20"})}},
};

TEST(MdnsCollector, Scenarios) {
  for (const auto& scenario : kScenarios) {
    SCOPED_TRACE(scenario.title);
    // A collector gathers across packets, so each row needs a new one; packets within a row share
    // it on purpose.
    MdnsCollector collector;
    for (const auto& heard : scenario.packets) collector.ingest(heard.packet, heard.source);
    EXPECT_EQ(collector.devices(), scenario.want);
  }
}

// A legacy-unicast answer as a real responder sent it: the question echoed, compressed names,
// PTR, TXT, SRV and A in the answer section.
TEST(MdnsCollector, AnswerOfARealResponder) {
  const std::string hex =
      "000084000001000400000000055f6d717474045f746370056c6f63616c00000c8001c00c000c0001"
      "0000000a00120f4c6f626279204170706c69616e6365c00cc02e001000010000000a001f13736572"
      "69616c3d534e2d544553542d343731310a6d6f64656c3d22583122c02e002100010000000a001600"
      "000000075b0d73656e74726f76612d74657374c017c07d000100010000000a00040ae70001";
  Bytes packet;
  // Two hex digits make one byte; the bound i + 1 keeps substr on whole pairs.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    packet.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  MdnsCollector collector;
  collector.ingest(packet, "10.231.0.1");
  EXPECT_EQ(collector.devices(), std::vector<LocalDevice>{device(
                                     "Lobby Appliance", "sentrova-test.local", 1883, {"10.231.0.1"},
                                     {{"serial", "SN-TEST-4711"}, {"model", "X1"}})});
}

// Valid UTF-8 in a name is kept, while the stray byte 0xFF in a name becomes the text \255. In TXT
// keys and values a bad byte turns into U+FFFD, the bytes EF BF BD.
TEST(MdnsCollector, NamesWithBytesOutsideAsciiStaySerialisable) {
  MdnsCollector collector;
  Message m;
  m.answers = {ptrRecord(service(), instance("Caf\xC3\xA9")),
               ptrRecord(service(), instance("bad\xFF"))};
  m.additionals = {txtRecord(instance("bad\xFF"), {"k\xFE=v\xC3"})};
  collector.ingest(encode(m), "10.0.0.1");
  auto devices = collector.devices();
  ASSERT_EQ(devices.size(), 2u);
  // "Caf..." comes first because names sort by byte and "C" is lower than "b".
  EXPECT_EQ(devices[0].name, "Caf\xC3\xA9");
  EXPECT_EQ(devices[1].name, "bad\\255");
  EXPECT_EQ(devices[1].txt.at("k\xEF\xBF\xBD"), "v\xEF\xBF\xBD");
  // dump() throws on invalid UTF-8 by default, so a raw byte left in any field would fail here.
  EXPECT_NO_THROW((void)toJson(devices).dump());
}

TEST(MdnsCollector, MalformedPacketsAreIgnoredQuickly) {
  // The name at offset 12 is a pointer to offset 12, that is, to itself. Following it without a
  // limit would never end, and the header claims 65535 such records.
  const Bytes loopName = {0, 0, 0x84, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xC0, 0x0C};
  Bytes truncatedRecord = announcement("Cut", "cut.local", 1883);
  // The cut falls in the SRV, the last record, so the PTR before it still yields one device.
  truncatedRecord.resize(truncatedRecord.size() - 3);
  Bytes oversizeCounts = announcement("Over", "over.local", 1883);
  // Sets the answer and additional counts to 65535, so the records run out long before the counts
  // do.
  oversizeCounts[6] = oversizeCounts[7] = oversizeCounts[10] = oversizeCounts[11] = 0xFF;
  // The pointer aims at offset 32 in a message of 14 bytes.
  Bytes forwardPointer = {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xC0, 0x20};
  Bytes hugeRdLength = announcement("Len", "len.local", 1883);
  // Skips the header, the owner name, and the 8 bytes of type, class and TTL to reach the high
  // byte of the data length. The record hit is the PTR, the first one, so no device is left.
  hugeRdLength[12 + encodeName(service()).size() + 8] = 0xFF;

  struct Case {
    const char* title;
    Bytes packet;
    std::size_t wantDevices;
  } cases[] = {
      {"empty", {}, 0},
      {"short header", {0, 0, 0x84, 0, 0, 1}, 0},
      {"pointer loop with the largest answer count", loopName, 0},
      {"pointer past the end", forwardPointer, 0},
      {"last record cut short keeps the PTR", truncatedRecord, 1},
      {"counts larger than the records present", oversizeCounts, 1},
      {"rdata length past the end", hugeRdLength, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    MdnsCollector collector;
    collector.ingest(c.packet, "10.0.0.1");
    EXPECT_EQ(collector.devices().size(), c.wantDevices);
  }
}

// The service suffix matches in any case, and a name that is only the service, or belongs to none,
// comes back without its final dot. In the last row both backslashes stay, since only escaped
// spaces and dots are undone.
TEST(InstanceLabel, Table) {
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"Lobby\\ Box._mqtt._tcp.local.", "Lobby Box"},
      {"v1\\.2._MQTT._tcp.local.", "v1.2"},
      {"_mqtt._tcp.local.", "_mqtt._tcp.local"},
      {"plain.local.", "plain.local"},
      {"noDot", "noDot"},
      {"a\\\\b._mqtt._tcp.local.", "a\\\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(instanceLabel(c.name), c.want) << c.name;
}

TEST(UnescapeDnsLabel, SpacesThenDots) {
  // The backslash before "d" stays because it escapes neither a space nor a dot.
  EXPECT_EQ(unescapeDNSLabel("a\\ b\\.c\\d"), "a b.c\\d");
  EXPECT_EQ(unescapeDNSLabel("\\ \\ "), "  ");
}

}  // namespace
}  // namespace lumeno::lan
