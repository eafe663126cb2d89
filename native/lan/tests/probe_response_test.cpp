/*
 * Feeds the appliance probe canned raw HTTP answers and checks its verdict. The accepted cases all
 * end in a final 405 whose complete body is a JSON object with a "detail" member. After each
 * verdict the heads recorded by the server show what the probe sent, so both the judgement and the
 * traffic are covered.
 */
#include "lan/probe_response.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lan/subnet_scan.h"
#include "testing/raw_http_server.h"

namespace lumeno::lan {
namespace {

using namespace std::chrono_literals;

const char* const kDetail = "{\"detail\":\"Method \\\"GET\\\" not allowed.\"}";

// The head must end in CRLF, because the length header is appended directly and followed by the
// blank line.
std::string withLength(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Each answer goes over a real connection to the probe, so framing, interim answers and cut
// bodies are judged as the scan judges them.
TEST(HttpApplianceProbe, JudgesEachAnswer) {
  struct Case {
    const char* title;
    std::string wire;  // the server closes after sending it
    bool appliance;
  };
  // Padding makes that body valid JSON with a detail yet longer than 4096 bytes, so size is the
  // only ground for refusal.
  const std::string big(5000, ' ');
  // Sizes in the table are exact. The chunked body is 10, 6 and 1 bytes, which join to
  // {"detail":"nope"}. The cut answer keeps 60 of 78 bytes: 38 of head and 22 of the 40 promised
  // body bytes.
  const Case cases[] = {
      {"405 with detail", withLength("HTTP/1.1 405 Method Not Allowed\r\n", kDetail), true},
      {"405 with detail of another type", withLength("HTTP/1.1 405 X\r\n", "{\"detail\":null}"),
       true},
      {"405 without detail", withLength("HTTP/1.1 405 X\r\n", "{\"error\":\"no\"}"), false},
      {"405 with a JSON array", withLength("HTTP/1.1 405 X\r\n", "[\"detail\"]"), false},
      {"405 with HTML", withLength("HTTP/1.1 405 X\r\n", "<html>detail</html>"), false},
      {"404 with detail", withLength("HTTP/1.1 404 Not Found\r\n", kDetail), false},
      {"redirect is the final answer",
       "HTTP/1.1 302 Found\r\nLocation: http://x/api/token/\r\nContent-Length: 0\r\n\r\n", false},
      {"200", withLength("HTTP/1.0 200 OK\r\n", kDetail), false},
      {"interim 100 then 405",
       "HTTP/1.1 100 Continue\r\n\r\n" + withLength("HTTP/1.1 405 X\r\n", kDetail), true},
      {"chunked 405",
       std::string("HTTP/1.1 405 X\r\nTransfer-Encoding: chunked\r\n\r\n") +
           "a\r\n{\"detail\":\r\n" + "6;ext=1\r\n\"nope\"\r\n1\r\n}\r\n0\r\n\r\n",
       true},
      {"malformed chunk size",
       "HTTP/1.1 405 X\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", false},
      {"body delimited by close", std::string("HTTP/1.1 405 X\r\n\r\n") + kDetail, true},
      {"body cut short by close", withLength("HTTP/1.1 405 X\r\n", kDetail).substr(0, 60), false},
      {"body over 4096 bytes", withLength("HTTP/1.1 405 X\r\n", "{\"detail\":\"" + big + "\"}"),
       false},
      {"white space around a small object is fine",
       withLength("HTTP/1.1 405 X\r\n", " {\"detail\":1} \n"), true},
      {"conflicting lengths", "HTTP/1.1 405 X\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       false},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false},
      {"closed before a head", "HTTP/1.1 405", false},
  };
  for (const auto& c : cases) {
    // A connection that sent no request has an empty head and gets nothing back, so the canned
    // answer goes to the GET alone. A new server for each case keeps the recorded heads separate.
    SCOPED_TRACE(c.title);
    ::lumeno::testing::RawServer server(
        [&c](const std::string& head, bool&) { return head.empty() ? std::string() : c.wire; });
    auto probe =
        httpApplianceProbe("testbrand-SubnetScan", static_cast<unsigned short>(server.port()));
    EXPECT_EQ(probeAppliance("127.0.0.1", 3000ms, probe), c.appliance);
    auto heads = server.heads();
    // The bare connect says nothing; the GET follows on a connection of its own.
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0], "");
    EXPECT_TRUE(heads[1].starts_with("GET /api/token/ HTTP/1.1\r\n")) << heads[1];
    // The CRLF on both sides makes this match the whole header line, not just a prefix of the
    // value.
    EXPECT_NE(heads[1].find("\r\nUser-Agent: testbrand-SubnetScan\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace lumeno::lan
