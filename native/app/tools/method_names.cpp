// The names the page can call, from the same table the application binds:
//   method_names                 prints {"methods":[...],"debugHooks":[...]}
//   method_names --check <file>  compares the NativeApp interface declared in the front end's
//                                native.ts with the table; exits 1 and names the difference
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/methods.h"

namespace {

class NullShell : public lumeno::ShellPort {
 public:
  void emitEvent(const std::string&, const lumeno::Json&) override {}
  std::string openUrl(const std::string&) override { return {}; }
  void shellLog(const std::string&) override {}
  void quit() override {}
};

std::vector<std::string> boundNames(bool debugHooks) {
  lumeno::Brand brand;
  NullShell shell;
  return lumeno::BoundMethods(brand, shell, debugHooks).table().names();
}

// Method names of `export interface NativeApp { ... }`: a line indented by two spaces that
// starts with a capitalised name and an opening parenthesis.
std::set<std::string> declaredNames(const std::string& source, std::string& error) {
  auto begin = source.find("export interface NativeApp {");
  auto end = begin == std::string::npos ? begin : source.find("\n}", begin);
  if (end == std::string::npos) {
    error = "no NativeApp interface found";
    return {};
  }
  std::string body = source.substr(begin, end - begin);
  std::set<std::string> names;
  std::regex declaration(R"(\n  ([A-Z][A-Za-z0-9]*)\()");
  for (std::sregex_iterator it(body.begin(), body.end(), declaration), last; it != last; ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

int check(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  std::set<std::string> declared = declaredNames(text.str(), error);
  if (!error.empty()) {
    std::cerr << path << ": " << error << "\n";
    return 1;
  }
  std::vector<std::string> bound = boundNames(false);
  std::set<std::string> table(bound.begin(), bound.end());
  int status = 0;
  for (const auto& name : table) {
    if (!declared.contains(name)) {
      std::cerr << path << ": " << name << " is bound but not declared\n";
      status = 1;
    }
  }
  for (const auto& name : declared) {
    if (!table.contains(name)) {
      std::cerr << path << ": " << name << " is declared but not bound\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--check") return check(args[1]);
  if (!args.empty()) {
    std::cerr << "usage: method_names [--check <native.ts>]\n";
    return 2;
  }
  std::vector<std::string> all = boundNames(true);
  std::vector<std::string> page = boundNames(false);
  std::set<std::string> pageSet(page.begin(), page.end());
  lumeno::Json hooks = lumeno::Json::array();
  for (const auto& name : all) {
    if (!pageSet.contains(name)) hooks.push_back(name);
  }
  std::cout << lumeno::Json{{"methods", page}, {"debugHooks", hooks}}.dump(2) << "\n";
  return 0;
}
