// The front end's modules import one another without a circle: every
// relative import and re-export of frontend/src, types included, read from
// the files, and the graph walked for a module that comes back to itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

using ImportGraph = std::map<std::string, std::set<std::string>>;

// The module a relative specifier names from `from` (both relative to the
// root), or empty for a package or a file that is not there.
std::string resolve_import(const std::set<std::string>& modules, const std::string& from, const std::string& spec) {
  if (!spec.starts_with(".")) return {};
  const std::string base = (fs::path(from).parent_path() / spec).lexically_normal().generic_string();
  for (const char* ending : {"", ".ts", ".tsx", "/index.ts", "/index.tsx"})
    if (modules.count(base + ending)) return base + ending;
  return {};
}

// The specifiers a module imports from or re-exports: each statement that
// begins a line with `import` or `export` and names a module (`… from "x"`,
// `import "x"`), read up to its semicolon, over several lines.
std::vector<std::string> import_specifiers(const std::string& text) {
  std::vector<std::string> specs;
  std::istringstream lines(text);
  size_t line_start = 0;
  for (std::string line; std::getline(lines, line); line_start += line.size() + 1) {
    const size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string::npos ||
        !(line.compare(indent, 6, "import") == 0 || line.compare(indent, 6, "export") == 0))
      continue;
    const size_t start = line_start + indent;
    const std::string statement = text.substr(start, std::min(text.find(';', start), text.size()) - start);
    size_t quote = statement.find("from \"");
    if (quote != std::string::npos) quote += 5;
    else if (statement.starts_with("import \"")) quote = 7;  // the quote after "import "
    else continue;
    const size_t close = statement.find('"', quote + 1);
    if (close != std::string::npos) specs.push_back(statement.substr(quote + 1, close - quote - 1));
  }
  return specs;
}

// Modules by their path under the root and the modules each imports.
ImportGraph import_graph(const std::map<std::string, std::string>& sources) {
  std::set<std::string> modules;
  for (const auto& [name, text] : sources) modules.insert(name);
  ImportGraph graph;
  for (const auto& [name, text] : sources) {
    auto& deps = graph[name];
    for (const std::string& spec : import_specifiers(text))
      if (std::string target = resolve_import(modules, name, spec); !target.empty()) deps.insert(target);
  }
  return graph;
}

// Each circle once, as the modules it passes, starting from its first in name order.
std::vector<std::vector<std::string>> import_circles(const ImportGraph& graph) {
  std::set<std::vector<std::string>> circles;
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  auto walk = [&](auto&& self, const std::string& module) -> void {
    state[module] = 1;
    path.push_back(module);
    for (const std::string& next : graph.at(module)) {
      if (state[next] == 1) {
        std::vector<std::string> circle(std::find(path.begin(), path.end(), next), path.end());
        std::rotate(circle.begin(), std::min_element(circle.begin(), circle.end()), circle.end());
        circles.insert(circle);
      } else if (state[next] == 0) {
        self(self, next);
      }
    }
    path.pop_back();
    state[module] = 2;
  };
  for (const auto& [module, deps] : graph)
    if (state[module] == 0) walk(walk, module);
  return {circles.begin(), circles.end()};
}

std::map<std::string, std::string> front_end_sources() {
  const fs::path root = fs::path(ZARVO_SOURCE_DIR) / "frontend" / "src";
  std::map<std::string, std::string> sources;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".ts" && ext != ".tsx")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    sources[fs::relative(entry.path(), root).generic_string()] = text.str();
  }
  return sources;
}

TEST(FrontEndImports, FindsTheCirclesOfAModuleGraph) {
  const std::map<std::string, std::string> sources = {
      {"views/a.ts", "import { b } from \"./b\";\nexport const a = 1;"},
      {"views/b.ts", "import type {\n  A,\n} from \"./a\";\nexport const b = 2;"},  // a circle through a type
      {"views/c.tsx", "export { d } from \"../d\";\nimport \"preact\";"},
      {"d/index.ts", "import \"../views/c\";"},                                    // a circle through a re-export
      {"e.ts", "import { a } from \"./views/a\";\nimport x from \"./missing\";"},  // no circle
  };
  auto circles = import_circles(import_graph(sources));
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[0], (std::vector<std::string>{"d/index.ts", "views/c.tsx"}));
  EXPECT_EQ(circles[1], (std::vector<std::string>{"views/a.ts", "views/b.ts"}));
}

TEST(FrontEndImports, NoModuleImportsItselfThroughOthers) {
  const auto sources = front_end_sources();
  ASSERT_GT(sources.size(), 50u);
  ASSERT_TRUE(sources.count("views/chat/chat_session.ts"));
  std::string report;
  for (const auto& circle : import_circles(import_graph(sources))) {
    report += "\n ";
    for (const std::string& module : circle) report += " " + module + " →";
    report += " " + circle.front();
  }
  EXPECT_EQ(report, "") << "front-end import circles:" << report;
}

}  // namespace
