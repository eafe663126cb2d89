#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumeno::lan {

// Reads the answer to the probe's GET as it arrives and decides whether it came from an
// appliance: status 405 whose body (at most 4096 bytes) is a JSON object with a "detail" key.
// Interim 1xx answers are skipped; the first final answer decides.
class ProbeResponseReader {
 public:
  enum class Verdict { kNeedMore, kAppliance, kNotAppliance };

  static constexpr std::size_t kMaxBody = 4096;

  Verdict feed(std::string_view bytes);
  // The peer closed the connection.
  Verdict end();

 private:
  Verdict evaluate(bool eof);
  Verdict parseHead();
  Verdict judgeBody(const std::string& body) const;

  enum class Framing { kLength, kChunked, kClose };
  std::string buffer_;
  bool headDone_ = false;
  int status_ = 0;
  Framing framing_ = Framing::kClose;
  std::size_t contentLength_ = 0;
};

}  // namespace lumeno::lan
