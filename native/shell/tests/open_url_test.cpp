/*
 * Tests opening web addresses in a browser and building the page's start script. The first test
 * swaps in a spawner that notes its arguments, so nothing is launched; the second runs a real
 * shell script as the browser and reads back what it received. Environment variables come from a
 * map, which keeps the machine's own BROWSER setting out of the results. The bootstrap tests
 * search the generated text for the inserted values.
 */
#include "shell/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "shell/page_bootstrap.h"

namespace lumeno {
namespace {

// The lookup owns its map, so it stays valid after the caller's temporary is gone.
EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(OpenInBrowser, OnlyWebUrlsReachTheLauncher) {
  std::vector<std::vector<std::string>> launched;
  ProcessSpawner record = [&launched](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    // An empty string means the launch succeeded; a refusal returns some text instead.
    return std::string();
  };
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "lumeno://app/", "ftp://x/", "http://",
        "https:///path", "http://a b/", "http://host/\nx", "--help", ""}) {
    EXPECT_FALSE(openInBrowser(refused, envOf({}), record).empty()) << refused;
  }
  EXPECT_TRUE(launched.empty());

  EXPECT_EQ(openInBrowser("https://example.com/a?b=c&d=e;f", envOf({}), record), "");
  // The space in the program path does not split it, and the upper-case scheme is accepted and
  // passed on unchanged.
  EXPECT_EQ(openInBrowser("HTTP://Example.com", envOf({{"BROWSER", "/opt/b r/browser"}}), record),
            "");
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.com/a?b=c&d=e;f"}));
  EXPECT_EQ(launched[1], (std::vector<std::string>{"/opt/b r/browser", "HTTP://Example.com"}));
}

TEST(OpenInBrowser, StartsTheBrowserWithTheUrlAsOneArgument) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("lumeno-browser-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path script = dir / "browser.sh";
  fs::path out = dir / "args";
  // Writes the argument count and then the arguments, ending each with a bar. The move makes the
  // result appear whole, so the loop below cannot read half of it.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << out.string()
                        << ".tmp && mv " << out.string() << ".tmp " << out.string() << "\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::string url = "https://example.com/?q=$(id)&a=`b`;c|d'e\"f";
  EXPECT_EQ(openInBrowser(url, envOf({{"BROWSER", script.string()}})), "");
  std::string got;
  // The script may finish after the call returns, so poll 200 times at 10 ms, about two seconds in
  // total.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    got = s.str();
  }
  EXPECT_EQ(got, "1|" + url + "|");
  EXPECT_NE(openInBrowser("https://example.com", envOf({{"BROWSER", (dir / "missing").string()}})),
            "");
  fs::remove_all(dir);
}

TEST(PageBootstrap, ListsExactlyTheBoundMethods) {
  std::string script = pageBootstrapScript({"AesCbcDecrypt", "GetEnv"});
  EXPECT_NE(script.find(R"(var names = ["AesCbcDecrypt","GetEnv"];)"), std::string::npos);
  EXPECT_EQ(script.find("__LUMENO_METHODS__"), std::string::npos);
}

TEST(PageBootstrap, PreloadsOnlyAnswersOfBoundMethods) {
  // GetEnv is bound and has an answer, Unbound has an answer but is not bound, and GetPlatform is
  // bound without an answer.
  Json preloaded = {{"GetEnv", {{"URL", "https://api.example/</script>"}}}, {"Unbound", 1}};
  std::string script = pageBootstrapScript({"GetEnv", "GetPlatform"}, preloaded);
  EXPECT_NE(script.find(R"(var preloaded = {"GetEnv":{"URL":"https://api.example/</script>"}};)"),
            std::string::npos);
  EXPECT_EQ(script.find("Unbound"), std::string::npos);
  EXPECT_EQ(script.find("__LUMENO_PRELOADED__"), std::string::npos);
}

}  // namespace
}  // namespace lumeno
