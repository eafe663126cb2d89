/*
 * Supplies the updater tests with packages and a site to fetch them from. makeZip turns ZipItem
 * records into an archive in memory, and UpdateSite serves the answer a test has stored for a
 * path. Handler threads and the test share the answer table, so both take mu_ to touch it. A test
 * can replace an answer at any moment, and the next request for that path gets the new one.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "diag/tests/test_support.h"
#include "testing/http_test_server.h"

namespace lumeno::testing {

// The constructor's defaults let tests write short brace lists. mode applies to files only, as
// makeZip gives folders 0755 and links 0777; linkTarget is read for links only.
struct ZipItem {
  enum Kind { kFile, kFolder, kSymlink };
  ZipItem(std::string name, std::string data = "", unsigned mode = 0644, Kind kind = kFile,
          std::string linkTarget = "")
      : name(std::move(name)),
        data(std::move(data)),
        mode(mode),
        kind(kind),
        linkTarget(std::move(linkTarget)) {}
  std::string name;
  std::string data;
  unsigned mode;
  Kind kind;
  std::string linkTarget;
};

// A zip archive with Unix modes recorded, built with libarchive.
inline std::string makeZip(const std::vector<ZipItem>& items) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  // 4 MiB (1 << 22 bytes). libarchive's memory writer does not grow the buffer, so the whole
  // archive has to fit.
  std::vector<char> buffer(1 << 22);
  std::size_t used = 0;
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& item : items) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    // A fixed time keeps the archive from varying with the clock.
    archive_entry_set_mtime(entry, 1740837909, 0);
    if (item.kind == ZipItem::kFolder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (item.kind == ZipItem::kSymlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      archive_entry_set_symlink(entry, item.linkTarget.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, item.mode);
      // The size belongs to the header, so it has to be set before archive_write_header.
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
    }
    archive_write_header(writer, entry);
    if (item.kind == ZipItem::kFile && !item.data.empty())
      archive_write_data(writer, item.data.data(), item.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the zip's central directory and brings used to its final value, so the result
  // can be taken only after it.
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

// The update site: a loopback HTTP server whose answers the test sets per path.
class UpdateSite {
 public:
  // Members follow the order of the brace lists in the tests, such as {302, "", "/next"}.
  // cutHalfway wins if chunked is set too.
  struct Answer {
    Answer(int status = 200, std::string body = "", std::string location = "", bool chunked = false,
           bool cutHalfway = false)
        : status(status),
          body(std::move(body)),
          location(std::move(location)),
          chunked(chunked),
          cutHalfway(cutHalfway) {}
    int status;
    std::string body;
    std::string location;
    bool chunked;     // no declared length
    bool cutHalfway;  // declares the whole length, closes the connection after half of it
  };

  UpdateSite() {
    // Matches each GET path. req.path has no query, so a URL with ?sig=1 finds the answer stored
    // for the bare path; a path without an answer gets 404.
    server_.http.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Answer answer;
      {
        std::lock_guard lock(mu_);
        auto it = answers_.find(req.path);
        if (it == answers_.end()) {
          res.status = 404;
          return;
        }
        // Copied under the lock, so sending needs no lock and a test may replace the answer
        // meanwhile.
        answer = it->second;
      }
      res.status = answer.status;
      if (!answer.location.empty()) res.set_header("Location", answer.location);
      if (answer.cutHalfway) {
        // The provider runs after this handler has returned, so it needs a copy of the body of its
        // own.
        std::string body = answer.body;
        res.set_content_provider(body.size(), "application/zip",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   // With 100 bytes, the call at offset 0 writes 50 and the call
                                   // at offset 50 returns false, which ends the connection with
                                   // 100 declared.
                                   if (offset >= body.size() / 2) return false;
                                   sink.write(body.data() + offset, body.size() / 2 - offset);
                                   return true;
                                 });
      } else if (answer.chunked) {
        std::string body = answer.body;
        res.set_chunked_content_provider(
            "application/zip", [body](std::size_t offset, httplib::DataSink& sink) {
              // 10000 bytes go out as 4096, 4096 and 1808, then done() ends the body. An empty
              // body ends on the first call.
              std::size_t piece = std::min<std::size_t>(4096, body.size() - offset);
              if (piece > 0) sink.write(body.data() + offset, piece);
              if (offset + piece >= body.size()) sink.done();
              return true;
            });
      } else {
        res.set_content(answer.body, "application/octet-stream");
      }
    });
    // Started last, so the route is in place before a request can arrive.
    server_.start();
  }
  // The handler keeps this object's address, so the site must not be copied.
  UpdateSite(const UpdateSite&) = delete;
  UpdateSite& operator=(const UpdateSite&) = delete;

  std::string url(const std::string& path) const { return server_.url(path); }
  void answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mu_);
    answers_[path] = std::move(answer);
  }
  // Headers of the latest request, or an empty map before the first; a repeated name leaves one
  // entry.
  std::map<std::string, std::string> lastHeaders() const {
    auto requests = server_.requests();
    if (requests.empty()) return {};
    return {requests.back().headers.begin(), requests.back().headers.end()};
  }
  std::vector<std::string> requests() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) paths.push_back(request.path);
    return paths;
  }

 private:
  HttpTestServer server_;
  mutable std::mutex mu_;
  std::map<std::string, Answer> answers_;
};

}  // namespace lumeno::testing
