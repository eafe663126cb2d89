#include "app/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/app.h"
#include "diag/log_ring.h"

namespace lumeno {
namespace {

namespace fs = std::filesystem;

std::vector<ScreenInfo> oneFullHdScreen() {
  std::vector<ScreenInfo> screens(1);
  screens[0] = ScreenInfo{1920, 1080, true};
  return screens;
}

class FakeWindow : public WindowControl {
 public:
  void setSize(int width, int height) override {
    current = {width, height};
    ++setSizeCalls;
  }
  void center() override { ++centerCalls; }
  std::optional<std::vector<ScreenInfo>> screens() override { return screenList; }
  WindowState size() override { return current; }
  bool isFullScreen() override { return fullScreen; }

  WindowState current{1440, 860};
  std::optional<std::vector<ScreenInfo>> screenList = oneFullHdScreen();
  bool fullScreen = false;
  int setSizeCalls = 0;
  int centerCalls = 0;
};

class WindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("lumeno-window-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "window.json").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& text) { std::ofstream(path) << text; }
  std::string read() {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
  std::string path;
};

TEST_F(WindowStateTest, SavedSizesOutsideTheLimitsFallBackToEightyFivePercent) {
  struct Case {
    const char* file;
    WindowState want;
  } cases[] = {
      {R"({"width":1200,"height":800})", {1200, 800}},
      {R"({"width":900,"height":600})", {900, 600}},
      {R"({"width":10000,"height":10000})", {10000, 10000}},
      {R"({"width":899,"height":700})", {1632, 918}},
      {R"({"width":1200,"height":10001})", {1632, 918}},
      {R"({"width":1200,"height":599})", {1632, 918}},
      {R"({"width":10001,"height":800})", {1632, 918}},
      {R"({"width":1200.5,"height":800})", {1632, 918}},
      {R"({"width":"1200","height":800})", {1632, 918}},
      {R"({"width":1200})", {1632, 918}},
      {"not json", {1632, 918}},
      {"", {1632, 918}},
  };
  for (const auto& c : cases) {
    write(c.file);
    FakeWindow window;
    applyStartupWindowSize(window, path);
    EXPECT_EQ(window.current.width, c.want.width) << c.file;
    EXPECT_EQ(window.current.height, c.want.height) << c.file;
    EXPECT_EQ(window.centerCalls, 1) << c.file;
  }
}

TEST_F(WindowStateTest, RestoringLogsTheSize) {
  write(R"({"width":1300,"height":700})");
  FakeWindow window;
  applyStartupWindowSize(window, path);
  EXPECT_NE(goLogText().find("INFO | window restored to 1300x700\n"), std::string::npos);
}

TEST(StartupSizing, ScreenRules) {
  struct Case {
    const char* name;
    std::vector<ScreenInfo> screens;
    WindowState want;
  } cases[] = {
      {"small screen raises the width only", {{1024, 768, true}}, {900, 652}},
      {"tiny screen raises both", {{800, 600, false}}, {900, 600}},
      {"second screen current", {{1920, 1080, false}, {2560, 1440, true}}, {2176, 1224}},
      {"none current takes the first", {{1280, 1024, false}, {2560, 1440, false}}, {1088, 870}},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    window.screenList = c.screens;
    applyStartupWindowSize(window, std::nullopt);
    EXPECT_EQ(window.current.width, c.want.width) << c.name;
    EXPECT_EQ(window.current.height, c.want.height) << c.name;
    EXPECT_EQ(window.centerCalls, 1) << c.name;
  }
  EXPECT_NE(goLogText().find("INFO | window sized to 85% of screen: 900x652\n"), std::string::npos);
}

TEST(StartupSizing, WithoutScreensTheWindowKeepsItsSize) {
  for (auto screens :
       {std::optional<std::vector<ScreenInfo>>{}, std::optional(std::vector<ScreenInfo>{})}) {
    FakeWindow window;
    window.screenList = screens;
    applyStartupWindowSize(window, std::nullopt);
    EXPECT_EQ(window.setSizeCalls, 0);
    EXPECT_EQ(window.centerCalls, 0);
  }
}

TEST_F(WindowStateTest, ExitSavesCompactJsonWithMode0644) {
  FakeWindow window;
  window.current = {1500, 900};
  persistWindowSize(window, path);
  EXPECT_EQ(read(), R"({"width":1500,"height":900})");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto loaded = loadWindowState(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, 1500);
  EXPECT_EQ(loaded->height, 900);
}

TEST_F(WindowStateTest, FullScreenOrUndersizedWindowsKeepThePreviousFile) {
  const std::string previous = R"({"width":1300,"height":800})";
  struct Case {
    const char* name;
    WindowState size;
    bool fullScreen;
  } cases[] = {
      {"full-screen", {2560, 1440}, true},
      {"too narrow", {880, 700}, false},
      {"too low", {1200, 599}, false},
  };
  for (const auto& c : cases) {
    write(previous);
    FakeWindow window;
    window.current = c.size;
    window.fullScreen = c.fullScreen;
    persistWindowSize(window, path);
    EXPECT_EQ(read(), previous) << c.name;
  }
}

TEST_F(WindowStateTest, PathUsesXdgConfigHomeElseHomeAndCreatesTheFolder) {
  std::map<std::string, std::string> vars{{"XDG_CONFIG_HOME", (dir / "xdg").string()},
                                          {"HOME", (dir / "home").string()}};
  EnvLookup env = [&vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  auto xdgPath = windowStatePath("SentrovaDesktop2", env);
  ASSERT_TRUE(xdgPath);
  EXPECT_EQ(*xdgPath, (dir / "xdg/SentrovaDesktop2/window.json").string());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "xdg/SentrovaDesktop2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  vars["XDG_CONFIG_HOME"] = "relative/dir";
  EXPECT_EQ(windowStatePath("SentrovaDesktop2", env),
            (dir / "home/.config/SentrovaDesktop2/window.json").string());
  vars.erase("XDG_CONFIG_HOME");
  EXPECT_EQ(windowStatePath("SentrovaDesktop2", env),
            (dir / "home/.config/SentrovaDesktop2/window.json").string());

  vars.erase("HOME");
  EXPECT_FALSE(windowStatePath("SentrovaDesktop2", env));

  // A plain file where the folder should be.
  vars["XDG_CONFIG_HOME"] = dir.string();
  std::ofstream(dir / "Blocked") << "x";
  EXPECT_FALSE(windowStatePath("Blocked", env));
}

TEST_F(WindowStateTest, AppSavesOnlyAfterStartup) {
  Brand brand;
  brand.configDirName = "Cfg";
  std::string xdg = dir.string();
  App app(brand, [xdg](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") return xdg;
    return std::nullopt;
  });
  const std::string file = (dir / "Cfg/window.json").string();
  app.shutdown();
  EXPECT_FALSE(fs::exists(file)) << "no context stored yet";

  FakeWindow window;
  window.screenList = std::vector<ScreenInfo>{{1024, 768, true}};
  app.startup(window);
  EXPECT_EQ(window.current.width, 900);
  window.current = {1000, 700};
  app.shutdown();
  auto saved = loadWindowState(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->width, 1000);

  FakeWindow next;
  app.startup(next);
  EXPECT_EQ(next.current.width, 1000);
  EXPECT_EQ(next.current.height, 700);
}

}  // namespace
}  // namespace lumeno
