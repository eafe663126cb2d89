#include "lan/probe_response.h"

#include <gtest/gtest.h>

namespace lumeno::lan {
namespace {

using Verdict = ProbeResponseReader::Verdict;

struct Case {
  const char* title;
  std::string wire;
  bool closeAfter;  // the server closes after sending everything
  Verdict want;
};

const char* const kDetail = "{\"detail\":\"Method \\\"GET\\\" not allowed.\"}";

std::string withLength(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Verdict run(const std::string& wire, bool closeAfter, std::size_t step) {
  ProbeResponseReader reader;
  for (std::size_t at = 0; at < wire.size(); at += step) {
    Verdict v = reader.feed(std::string_view(wire).substr(at, step));
    if (v != Verdict::kNeedMore) return v;
  }
  return closeAfter ? reader.end() : Verdict::kNeedMore;
}

TEST(ProbeResponseReader, Table) {
  const std::string big(5000, ' ');
  const Case cases[] = {
      {"405 with detail", withLength("HTTP/1.1 405 Method Not Allowed\r\n", kDetail), false,
       Verdict::kAppliance},
      {"405 with detail of another type", withLength("HTTP/1.1 405 X\r\n", "{\"detail\":null}"),
       false, Verdict::kAppliance},
      {"405 without detail", withLength("HTTP/1.1 405 X\r\n", "{\"error\":\"no\"}"), false,
       Verdict::kNotAppliance},
      {"405 with a JSON array", withLength("HTTP/1.1 405 X\r\n", "[\"detail\"]"), false,
       Verdict::kNotAppliance},
      {"405 with HTML", withLength("HTTP/1.1 405 X\r\n", "<html>detail</html>"), false,
       Verdict::kNotAppliance},
      {"404 with detail", withLength("HTTP/1.1 404 Not Found\r\n", kDetail), false,
       Verdict::kNotAppliance},
      {"redirect is the final answer",
       "HTTP/1.1 302 Found\r\nLocation: http://x/api/token/\r\n\r\n", false,
       Verdict::kNotAppliance},
      {"200", withLength("HTTP/1.0 200 OK\r\n", kDetail), false, Verdict::kNotAppliance},
      {"interim 100 then 405",
       "HTTP/1.1 100 Continue\r\n\r\n" + withLength("HTTP/1.1 405 X\r\n", kDetail), false,
       Verdict::kAppliance},
      {"chunked 405",
       std::string("HTTP/1.1 405 X\r\nTransfer-Encoding: chunked\r\n\r\n") +
           "a\r\n{\"detail\":\r\n" + "6;ext=1\r\n\"nope\"\r\n1\r\n}\r\n0\r\n\r\n",
       false, Verdict::kAppliance},
      {"malformed chunk size",
       "HTTP/1.1 405 X\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", false,
       Verdict::kNotAppliance},
      {"body delimited by close", std::string("HTTP/1.1 405 X\r\n\r\n") + kDetail, true,
       Verdict::kAppliance},
      {"body cut short by close", withLength("HTTP/1.1 405 X\r\n", kDetail).substr(0, 60), true,
       Verdict::kNotAppliance},
      {"body over 4096 bytes is cut and no longer JSON",
       withLength("HTTP/1.1 405 X\r\n", "{\"detail\":\"" + big + "\"}"), false,
       Verdict::kNotAppliance},
      {"white space around a small object is fine",
       withLength("HTTP/1.1 405 X\r\n", " {\"detail\":1} \n"), false, Verdict::kAppliance},
      {"conflicting lengths", "HTTP/1.1 405 X\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       false, Verdict::kNotAppliance},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, Verdict::kNotAppliance},
      {"closed before a head", "HTTP/1.1 405", true, Verdict::kNotAppliance},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(run(c.wire, c.closeAfter, c.wire.size()), c.want) << "in one piece";
    EXPECT_EQ(run(c.wire, c.closeAfter, 1), c.want) << "byte by byte";
  }
}

TEST(ProbeResponseReader, WaitsForTheWholeBody) {
  ProbeResponseReader reader;
  EXPECT_EQ(reader.feed("HTTP/1.1 405 X\r\nContent-Length: 14\r\n\r\n{\"detail\""),
            Verdict::kNeedMore);
  EXPECT_EQ(reader.feed(":1}\r\n"), Verdict::kAppliance);
}

}  // namespace
}  // namespace lumeno::lan
