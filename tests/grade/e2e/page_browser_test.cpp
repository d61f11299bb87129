// grade_case --html in a real browser: a small folder of scripts graded with --report and --html,
// the page loaded in headless Chromium with no network (a network namespace of its own where it
// can be had, and no resolver and a dead proxy in any case), its DOM against the JSON report (every
// cell's verdict, the limit's bounds, a WA's detail, hostile names and standard error as text), a
// screenshot that is not blank, and the same structure on a second grading. Skipped where neither
// chromium-headless-shell nor chromium is installed.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_support.h"
#include "page.h"
#include "page_support.h"

namespace {

const std::string grade = GRADE_CASE_EXE;

// The browser: Debian's headless shell, else the full browser; "" when neither is installed.
std::string browser() {
  for (const char* p : {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// Runs the browser on a local file with one action (--dump-dom, --screenshot=...), without the
// network: in a network namespace of its own when unshare allows it, and with every host name
// unresolvable and a proxy that refuses in any case.
RunResult in_browser(const std::string& exe, const std::string& file, const std::string& action,
                     const std::string& profile) {
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-dev-shm-usage",
                                   "--no-first-run",
                                   "--user-data-dir=" + profile,
                                   "--host-resolver-rules=MAP * ~NOTFOUND",
                                   "--proxy-server=127.0.0.1:9",
                                   "--window-size=1280,1000",
                                   action,
                                   "file://" + file};
  if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");  // its sandbox refuses to run as root
  // A page that runs a script can block the browser in a dialog (alert): a failure, not a hang.
  args.insert(args.begin(), {"-k", "10", "120", exe});
  return run_program("/usr/bin/timeout", args, profile, [] { (void)unshare(CLONE_NEWNET); });
}

void script(const std::string& path, const std::string& body) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

const char* const hostile_err = "</details><img src=x onerror=alert(1)>";
const char* const hostile_name = "run_time_error/<img src=x onerror=alert(2)>";

// A folder of four scripts on the tiny cases (whose answer is their input): one that copies (OK),
// one off by one (WA on every case), one that fails with hostile standard error (RE), one that
// spins on .41 only (TLE there). The limit comes out at the resolution, 1 s: far above what the
// copies take even on a loaded machine.
void make_folder(const std::string& f) {
  script(f + "/accepted/copy", "exec cat\n");
  script(f + "/wrong_answer/off_by_one", "read x; echo $((x + 1))\n");
  script(f + "/" + hostile_name,
         "cat; echo '" + std::string(hostile_err) + "' >&2; echo second >&2; exit 3\n");
  script(f + "/time_limit_exceeded/spin",
         "read x; if [ \"$x\" = 41 ]; then while :; do :; done; fi; echo $x\n");
}

class PageInBrowser : public testing::Test {
 protected:
  void SetUp() override {
    exe = browser();
    if (exe.empty()) GTEST_SKIP() << "neither chromium-headless-shell nor chromium is installed";
    make_tiny_cases(cases.path);
    make_folder(folder.path);
  }

  // Grades the folder into out/NAME.json and out/NAME.html; returns the report.
  nlohmann::json grade_folder(const std::string& name) {
    const std::string report = out.path + "/" + name + ".json", html = out.path + "/" + name + ".html";
    const RunResult r = run_program(grade,
                                    {"--solutions", folder.path, "--dir", cases.path, "--time-resolution",
                                     "1", "-j", "4", "--report", report, "--html", html},
                                    out.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return nlohmann::json::parse(read_file(report));
  }

  std::string dom(const std::string& file) {
    const RunResult r = in_browser(exe, file, "--dump-dom", profile.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("</html>"), std::string::npos) << r.err;
    return r.out;
  }

  std::string exe;
  TempDir cases, folder, out, profile;
};

// A PNG's width and height from its header, or 0 x 0 when it is not one.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  const auto be = [&png](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
      v = v << 8 | static_cast<unsigned char>(png[at + k]);
    return v;
  };
  return {be(16), be(20)};
}

}  // namespace

TEST_F(PageInBrowser, TheRenderedPageIsTheReport) {
  const nlohmann::json j = grade_folder("first");
  const std::string d = dom(out.path + "/first.html");
  // No element came from the record's texts: they are all text in the DOM.
  EXPECT_EQ(d.find("<img"), std::string::npos);
  EXPECT_EQ(d.find("<script"), std::string::npos);
  EXPECT_EQ(page::unbalanced(d), "");
  EXPECT_NE(d.find("<th class=\"name\" scope=\"row\">run_<wbr>time_<wbr>error/<wbr>&lt;img src=x "
                   "onerror=alert(2)&gt;</th>"),
            std::string::npos);
  EXPECT_NE(
      d.find("<pre class=\"stderr\">&lt;/details&gt;&lt;img src=x onerror=alert(1)&gt;\nsecond\n</pre>"),
      std::string::npos);

  // Every cell as the report has it, the rows in its order; a details element per case not OK.
  const std::vector<std::vector<std::string>> rows = page::verdict_rows(d);
  ASSERT_EQ(rows.size(), j["solutions"].size());
  std::size_t not_ok = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::vector<std::string> want;
    for (const auto& c : j["solutions"][k]["cases"]) {
      want.push_back(c["verdict"]);
      not_ok += c["verdict"] != "OK";
    }
    EXPECT_EQ(rows[k], want) << j["solutions"][k]["name"];
  }
  EXPECT_EQ(page::count_of(d, "<details class=\"case "), not_ok);
  std::size_t copy = 0, off = 0, spin = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string name = j["solutions"][k]["name"];
    (name == "accepted/copy" ? copy : name == "wrong_answer/off_by_one" ? off : spin) = k;
  }
  EXPECT_EQ(rows[copy], std::vector<std::string>(10, "OK"));
  EXPECT_EQ(rows[off], std::vector<std::string>(10, "WA"));
  EXPECT_EQ(j["solutions"][spin]["name"], "time_limit_exceeded/spin");
  EXPECT_EQ(rows[spin][0], "TLE");

  // The limit and its bounds: three lower ones (slowest x 2), and the spin's upper one, at least
  // 1.5 s ÷ 1.5 as it was stopped at the bound.
  EXPECT_EQ(j["limits"]["time_seconds"], 1);
  EXPECT_NE(d.find("<span class=\"num\" id=\"time-limit\">1 s</span>"), std::string::npos);
  const std::string bounds = page::element(d, "bounds");
  EXPECT_EQ(page::count_of(bounds, "<tr class=\"bound lower\">"), 3u) << bounds;
  EXPECT_EQ(page::count_of(bounds, "<tr class=\"bound upper\">"), 1u) << bounds;
  for (const auto& s : j["solutions"]) {
    char cells[160];
    const double cpu = s["slowest_cpu_seconds"];
    const bool lower = s["time_limit_bound"] == "lower";
    std::snprintf(cells, sizeof cells,
                  "<td class=\"num\">%s%.2f s</td><td>%s</td><td class=\"num value\">%s%.2f s</td>",
                  lower ? "" : "≥ ", cpu, lower ? "× 2" : "÷ 1.5", lower ? "" : "≥ ",
                  lower ? cpu * 2 : cpu / 1.5);
    EXPECT_NE(bounds.find("<td>" + html_escaped(s["name"].get<std::string>()) + "</td><td>" +
                          s["slowest_case"].get<std::string>() + "</td>" + cells),
              std::string::npos)
        << cells << "\n"
        << bounds;
  }

  // A WA's detail: its line and both texts, as the report has them.
  const std::string wa = page::element(d, "d-" + std::to_string(off) + "-44");
  EXPECT_NE(wa.find("<span class=\"detail\">line 1: read \"45\", expected \"44\"</span>"), std::string::npos)
      << wa;
  EXPECT_NE(wa.find("<pre class=\"read\">\"45\"</pre>"), std::string::npos) << wa;
  EXPECT_NE(wa.find("<pre class=\"expected\">\"44\"</pre>"), std::string::npos) << wa;

  // A second grading of the same folder makes the same elements; only figures differ.
  grade_folder("second");
  EXPECT_EQ(page::structure(read_file(out.path + "/first.html")),
            page::structure(read_file(out.path + "/second.html")));
}

TEST_F(PageInBrowser, AScreenshotThatIsNotBlank) {
  grade_folder("page");
  write_file(out.path + "/blank.html", "<!DOCTYPE html><html><body></body></html>\n");
  const std::string shot = out.path + "/page.png", blank = out.path + "/blank.png";
  ASSERT_EQ(in_browser(exe, out.path + "/page.html", "--screenshot=" + shot, profile.path).status, 0);
  ASSERT_EQ(in_browser(exe, out.path + "/blank.html", "--screenshot=" + blank, profile.path).status, 0);
  const std::string png = read_file(shot), empty = read_file(blank);
  EXPECT_EQ(png_size(png), std::make_pair(1280u, 1000u));
  EXPECT_EQ(png_size(empty), std::make_pair(1280u, 1000u));
  // A blank page compresses to a few KiB; text, colours and bars cannot.
  EXPECT_GT(png.size(), 5 * empty.size()) << png.size() << " bytes against a blank page's " << empty.size();
}

// A single command whose name is a script element and whose standard error closes the details
// element: both render as text, in a page that holds nothing else.
TEST_F(PageInBrowser, ACommandNamedAsAScript) {
  const std::string html = out.path + "/command.html";
  const RunResult r =
      run_program(grade,
                  {"--dir", cases.path, "--html", html, "--", "sh", "-c",
                   "cat; echo '" + std::string(hostile_err) + "' >&2; exit 3", "<script>alert(1)</script>"},
                  out.path);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string d = dom(html);
  EXPECT_EQ(d.find("<script"), std::string::npos);
  EXPECT_EQ(d.find("<img"), std::string::npos);
  EXPECT_NE(d.find("&lt;script&gt;alert(1)&lt;/<wbr>script&gt;</th>"), std::string::npos);
  EXPECT_EQ(
      page::count_of(d, "<pre class=\"stderr\">&lt;/details&gt;&lt;img src=x onerror=alert(1)&gt;\n</pre>"),
      10u);
  EXPECT_EQ(page::verdict_rows(d),
            std::vector<std::vector<std::string>>(1, std::vector<std::string>(10, "RE")));
  EXPECT_NE(d.find("<tr class=\"solution broken\""), std::string::npos);
  EXPECT_NE(d.find("exit status <span class=\"num\" id=\"exit-status\">1</span>"), std::string::npos);
}

// The page to standard output follows the summary; to a file it replaces the old one whole, and a
// page that cannot be written (here: over a file size limit, with SIGXFSZ ignored so the write
// fails) leaves the old one as it was, no temporary file, and exit status 2.
TEST(PageOfACommand, ToStandardOutputOrWholeIntoItsFile) {
  TempDir cases, out;
  make_tiny_cases(cases.path);
  const RunResult r = run_program(grade, {"--dir", cases.path, "--html", "-", "--", "cat"}, out.path);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t summary = r.out.find("10 of 10 cases OK; slowest .");
  ASSERT_NE(summary, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("<!DOCTYPE html>\n"), r.out.find('\n', summary) + 1);
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "</html>\n");

  const std::string html = out.path + "/page.html";
  write_file(html, "the old page\n");
  ASSERT_EQ(run_program(grade, {"--dir", cases.path, "--html", html, "--", "cat"}, out.path).status, 0);
  const std::string page = read_file(html);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  EXPECT_EQ(list_dir(out.path), std::vector<std::string>{"page.html"});

  write_file(html, "the old page\n");
  const RunResult big = run_program(grade, {"--dir", cases.path, "--html", html, "--", "cat"}, out.path, [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small = {8192, RLIM_INFINITY};  // under the page, over what the runs write
    setrlimit(RLIMIT_FSIZE, &small);
  });
  EXPECT_EQ(big.status, 2);
  EXPECT_EQ(without_notes(big.err), "grade_case: cannot write " + html + ": File too large\n");
  EXPECT_EQ(read_file(html), "the old page\n");
  EXPECT_EQ(list_dir(out.path), std::vector<std::string>{"page.html"});
}
