/*
 * Checks findBrowser against injected environment and file lookups in both search modes, and
 * checks browserArguments. Each row builds a BrowserLookup from its search mode, a lambda that
 * reads variables from the row's map, and a lambda that answers from the row's file set while
 * recording every path it is asked about. Besides the expected result, every path asked about must
 * be absolute. For installFolders that means passing isAbsoluteWindowsPath; for searchPath it
 * means a leading slash. This way no candidate ever resolves against the current folder.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "desktop/browser.hpp"

using namespace ravik::desktop;
using ravik::platform::BrowserSearch;

namespace {

struct Case {
  const char* name;
  BrowserSearch search;
  std::map<std::string, std::string> environment;
  std::set<std::string> files;
  std::optional<std::string> expected;
};

// LocalAppData ends in a backslash, yet kChromeUser has a single backslash after Local. The first
// row finds exactly that string, which shows the join does not double the separator.
const std::map<std::string, std::string> kWindowsEnv{
    {"ProgramFiles", "C:\\Program Files"},
    {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
    {"LocalAppData", "C:\\Users\\Jürgen\\AppData\\Local\\"},
};
const std::string kChromeUser = "C:\\Users\\Jürgen\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe";
const std::string kChrome64 = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
const std::string kEdge86 = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string kEdge64 = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";

// Returns a copy of env with key set to value, or with key removed when value is nullopt. A row
// can then vary one variable of kWindowsEnv and leave the rest as they are.
std::map<std::string, std::string> with(std::map<std::string, std::string> env, const std::string& key,
                                        const std::optional<std::string>& value) {
  if (value) env[key] = *value;
  else env.erase(key);
  return env;
}

TEST(DesktopBrowser, Candidates) {
  const auto W = BrowserSearch::installFolders;
  const auto L = BrowserSearch::searchPath;
  // The installFolders rows fix the order of preference. kChrome64 wins over kChromeUser,
  // kChromeUser wins over both Edge paths, and kEdge86 comes before kEdge64. A folder variable
  // that is empty, relative, drive-relative (C:Programme) or unset yields no candidate. A UNC
  // folder counts as absolute.
  const Case cases[] = {
      {"per-user Chrome and Edge: Chrome", W, kWindowsEnv, {kEdge86, kEdge64, kChromeUser}, kChromeUser},
      {"Chrome in Program Files first", W, kWindowsEnv, {kChromeUser, kChrome64}, kChrome64},
      {"only Edge", W, kWindowsEnv, {kEdge64}, kEdge64},
      {"Edge (x86) before Edge", W, kWindowsEnv, {kEdge64, kEdge86}, kEdge86},
      {"nothing installed", W, kWindowsEnv, {}, std::nullopt},
      // Unset, empty or relative folders would resolve against the current folder.
      {"relative folder skipped", W, with(kWindowsEnv, "ProgramFiles", "Programme"),
       {"Programme\\Google\\Chrome\\Application\\chrome.exe", kEdge86}, kEdge86},
      {"empty folder skipped", W, with(kWindowsEnv, "ProgramFiles", ""),
       {"\\Google\\Chrome\\Application\\chrome.exe", "Google\\Chrome\\Application\\chrome.exe"}, std::nullopt},
      {"drive-relative folder skipped", W, with(kWindowsEnv, "ProgramFiles", "C:Programme"),
       {"C:Programme\\Google\\Chrome\\Application\\chrome.exe"}, std::nullopt},
      {"unset variable skipped", W, with(kWindowsEnv, "ProgramFiles(x86)", std::nullopt), {kEdge64}, kEdge64},
      {"network folder", W, with(kWindowsEnv, "ProgramFiles", "\\\\server\\apps"),
       {"\\\\server\\apps\\Google\\Chrome\\Application\\chrome.exe"},
       "\\\\server\\apps\\Google\\Chrome\\Application\\chrome.exe"},

      {"first name wins over PATH order", L, {{"PATH", "/usr/local/bin:/usr/bin"}},
       {"/usr/local/bin/google-chrome", "/usr/bin/chromium"}, "/usr/bin/chromium"},
      {"first folder for one name", L, {{"PATH", "/opt/b/:/usr/bin"}},
       {"/usr/bin/chromium-browser", "/opt/b/chromium-browser"}, "/opt/b/chromium-browser"},
      {"empty and relative entries skipped", L, {{"PATH", ":.:bin:/usr/bin:"}},
       {"chromium", "./chromium", "bin/chromium", "/chromium", "/usr/bin/microsoft-edge"}, "/usr/bin/microsoft-edge"},
      {"Edge last", L, {{"PATH", "/usr/bin"}}, {"/usr/bin/microsoft-edge", "/usr/bin/google-chrome-stable"},
       "/usr/bin/google-chrome-stable"},
      {"no PATH", L, {}, {"/usr/bin/chromium"}, std::nullopt},
      {"none found", L, {{"PATH", "/usr/bin:/bin"}}, {"/usr/bin/firefox"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const BrowserLookup lookup{
        c.search,
        [&](std::string_view name) -> std::optional<std::string> {
          auto it = c.environment.find(std::string(name));
          return it == c.environment.end() ? std::nullopt : std::optional(it->second);
        },
        [&](const std::string& path) {
          // Every path is recorded before it is answered, so the absoluteness check below also
          // covers lookups that found nothing.
          asked.push_back(path);
          return c.files.contains(path);
        }};
    EXPECT_EQ(findBrowser(lookup), c.expected) << c.name;
    for (const auto& path : asked) {
      const bool absolute = c.search == W ? isAbsoluteWindowsPath(path) : path.starts_with('/');
      EXPECT_TRUE(absolute) << c.name << ": asked about " << path;
    }
  }
}

TEST(DesktopBrowser, Arguments) {
  // The URL goes into --app= and --start-fullscreen always follows. Passing true adds --no-sandbox
  // at the end.
  EXPECT_EQ(browserArguments("http://127.0.0.1:8738/", false),
            (std::vector<std::string>{"--app=http://127.0.0.1:8738/", "--start-fullscreen"}));
  EXPECT_EQ(browserArguments("http://127.0.0.1:9000/", true),
            (std::vector<std::string>{"--app=http://127.0.0.1:9000/", "--start-fullscreen", "--no-sandbox"}));
}

}  // namespace
