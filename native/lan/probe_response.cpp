#include "lan/probe_response.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/json.h"

namespace lumeno::lan {

namespace {

// Head plus body bytes we are willing to hold for one answer.
constexpr std::size_t kMaxHead = std::size_t{64} << 10;
constexpr std::size_t kMaxChunkedRaw = std::size_t{64} << 10;

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimView(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

enum class Chunked { kIncomplete, kComplete, kMalformed };

// Decodes a chunked body; stops early once `limit` bytes are decoded.
Chunked decodeChunked(std::string_view raw, std::size_t limit, std::string& out) {
  out.clear();
  std::size_t pos = 0;
  while (true) {
    std::size_t lineEnd = raw.find("\r\n", pos);
    if (lineEnd == std::string_view::npos) return Chunked::kIncomplete;
    std::string_view sizeText = raw.substr(pos, lineEnd - pos);
    sizeText = trimView(sizeText.substr(0, sizeText.find(';')));
    std::size_t size = 0;
    auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
    if (sizeText.empty() || ec != std::errc() || end != sizeText.data() + sizeText.size()) {
      return Chunked::kMalformed;
    }
    if (size == 0) return Chunked::kComplete;
    pos = lineEnd + 2;
    std::size_t avail = std::min(size, raw.size() - pos);
    out.append(raw.substr(pos, avail));
    if (out.size() >= limit) return Chunked::kComplete;
    if (avail < size || raw.size() < pos + size + 2) return Chunked::kIncomplete;
    if (raw.substr(pos + size, 2) != "\r\n") return Chunked::kMalformed;
    pos += size + 2;
  }
}

}  // namespace

ProbeResponseReader::Verdict ProbeResponseReader::feed(std::string_view bytes) {
  buffer_.append(bytes);
  return evaluate(false);
}

ProbeResponseReader::Verdict ProbeResponseReader::end() {
  Verdict verdict = evaluate(true);
  return verdict == Verdict::kNeedMore ? Verdict::kNotAppliance : verdict;
}

ProbeResponseReader::Verdict ProbeResponseReader::evaluate(bool eof) {
  while (!headDone_) {
    std::size_t before = buffer_.size();
    Verdict verdict = parseHead();
    if (verdict != Verdict::kNeedMore) return verdict;
    if (!headDone_ && buffer_.size() == before)
      return eof ? Verdict::kNotAppliance : Verdict::kNeedMore;
  }
  switch (framing_) {
    case Framing::kLength: {
      std::size_t want = std::min(contentLength_, kMaxBody);
      if (buffer_.size() < want) return Verdict::kNeedMore;
      return judgeBody(buffer_.substr(0, want));
    }
    case Framing::kChunked: {
      std::string body;
      Chunked state = decodeChunked(buffer_, kMaxBody, body);
      if (state == Chunked::kMalformed) return Verdict::kNotAppliance;
      if (state == Chunked::kComplete) return judgeBody(body.substr(0, kMaxBody));
      return buffer_.size() > kMaxChunkedRaw ? Verdict::kNotAppliance : Verdict::kNeedMore;
    }
    case Framing::kClose:
      if (buffer_.size() >= kMaxBody || eof) return judgeBody(buffer_.substr(0, kMaxBody));
      return Verdict::kNeedMore;
  }
  return Verdict::kNotAppliance;
}

// Consumes one head from the buffer when complete. Returns a verdict when the head alone
// decides, kNeedMore otherwise (headDone_ tells whether a final head was taken).
ProbeResponseReader::Verdict ProbeResponseReader::parseHead() {
  std::size_t headEnd = buffer_.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    return buffer_.size() > kMaxHead ? Verdict::kNotAppliance : Verdict::kNeedMore;
  }
  std::string_view head(buffer_.data(), headEnd);
  std::size_t lineEnd = head.find("\r\n");
  std::string_view statusLine = head.substr(0, lineEnd);
  if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ') {
    return Verdict::kNotAppliance;
  }
  int status = 0;
  auto [end, ec] = std::from_chars(statusLine.data() + 9, statusLine.data() + 12, status);
  if (ec != std::errc() || end != statusLine.data() + 12 ||
      (statusLine.size() > 12 && statusLine[12] != ' ')) {
    return Verdict::kNotAppliance;
  }

  bool chunked = false;
  bool haveLength = false;
  std::size_t length = 0;
  std::size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    std::string_view line = head.substr(pos, next - pos);
    pos = next + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = lowerAscii(trimView(line.substr(0, colon)));
    std::string_view value = trimView(line.substr(colon + 1));
    if (name == "transfer-encoding") {
      chunked = lowerAscii(value).find("chunked") != std::string::npos;
    } else if (name == "content-length") {
      std::size_t parsed = 0;
      auto [vend, vec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      if (value.empty() || vec != std::errc() || vend != value.data() + value.size() ||
          (haveLength && parsed != length)) {
        return Verdict::kNotAppliance;
      }
      haveLength = true;
      length = parsed;
    }
  }
  buffer_.erase(0, headEnd + 4);

  if (status >= 100 && status < 200 && status != 101) return Verdict::kNeedMore;  // interim
  headDone_ = true;
  status_ = status;
  if (status_ != 405) return Verdict::kNotAppliance;
  if (chunked) {
    framing_ = Framing::kChunked;
  } else if (haveLength) {
    framing_ = Framing::kLength;
    contentLength_ = length;
  } else {
    framing_ = Framing::kClose;
  }
  return Verdict::kNeedMore;
}

ProbeResponseReader::Verdict ProbeResponseReader::judgeBody(const std::string& body) const {
  Json parsed = Json::parse(body, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("detail")) {
    return Verdict::kAppliance;
  }
  return Verdict::kNotAppliance;
}

}  // namespace lumeno::lan
