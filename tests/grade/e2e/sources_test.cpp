// Solutions kept as sources: a package's submissions/ folder with C, C++ and Python sources (files
// and folder programs), a submissions.yaml that replaces a folder's rule and adds a glob's, a
// source that does not compile; every row, reason, status and report field of its grading, then
// a second grading that takes every build from the cache. Also: a missing tool or interpreter is
// a setup error before anything runs, a confined build can write only its own folder and cannot
// read the cases, a source given as the command, and the cache key's hash against a reference.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "build.h"
#include "cache.h"
#include "grade_support.h"

namespace {

const std::string grade = GRADE_CASE_EXE;

void put(const std::string& file, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  write_file(file, text);
  chmod(file.c_str(), mode);
}

const char copy_c[] =
    "#include <stdio.h>\n"
    "int main(void) { int x; if (scanf(\"%d\", &x) != 1) return 1; printf(\"%d\\n\", x); return 0; }\n";
const char copy_cpp[] =
    "#include <iostream>\n"
    "int main() { int x; std::cin >> x; std::cout << x << '\\n'; }\n";

// The package's solutions; `cache` is the build cache the grader is told of.
struct Package {
  TempDir cases, root, cache;
  std::string subs;
  Package() : subs(root.path + "/submissions") {
    // As root the runs are users of their own, which read a Python program's files by path.
    chmod(root.path.c_str(), 0755);
    make_tiny_cases(cases.path);
    put(subs + "/accepted/copy.c", copy_c);
    put(subs + "/accepted/copy.cpp", copy_cpp);
    put(subs + "/accepted/copy.py", "print(input())\n");
    // A folder program in C++: two files compiled together.
    put(subs + "/accepted/two_files/main.cpp",
        "#include <iostream>\nint twice_half(int);\n"
        "int main() { int x; std::cin >> x; std::cout << twice_half(x) << '\\n'; }\n");
    put(subs + "/accepted/two_files/half.cc", "int twice_half(int x) { return x / 2 * 2 + x % 2; }\n");
    put(subs + "/wrong_answer/off45.py", "x = int(input())\nprint(x + (x == 45))\n");
    put(subs + "/wrong_answer/broken.cpp", "int main() { return undefined_name; }\n");
    // A folder program in Python whose entry point submissions.yaml names; WA on .45, else too
    // slow: as expected only because the yaml permits WA in time_limit_exceeded/.
    put(subs + "/time_limit_exceeded/slow/run.py",
        "import helper\nx = int(input())\nprint(x + 1) if x == 45 else helper.spin()\n");
    put(subs + "/time_limit_exceeded/slow/helper.py", "def spin():\n    while True:\n        pass\n");
    put(subs + "/submissions.yaml",
        "time_limit_exceeded:\n"
        "  permitted: [AC, WA, TLE]\n"  // replaces the folder's permitted; required inherited
        "time_limit_exceeded/slow:\n"
        "  entrypoint: run.py\n"
        "accepted/copy.c:\n"
        "  required: [TLE]\n");  // a glob adds: this one cannot be as expected
  }
  RunResult grade_it(std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"--solutions", subs, "--dir", cases.path, "-j", "10"};
    args.insert(args.end(), more.begin(), more.end());
    const std::string dir = cache.path;
    return run_program(grade, args, root.path, [dir] { setenv("GRADE_CASE_CACHE", dir.c_str(), 1); });
  }
};

// The row of `name` and the lines under it, up to the next row.
std::vector<std::string> row_of(const std::string& out, const std::string& name) {
  std::vector<std::string> rows;
  bool in = false;
  for (const std::string& line : split_lines(out)) {
    if (line.rfind(name + " ", 0) == 0) {
      in = true;
    } else if (in && line.rfind("    ", 0) != 0) {
      break;
    }
    if (in) rows.push_back(line);
  }
  return rows;
}

}  // namespace

// The cache key's hash and the tests' own digest (which checks the generator's files) are
// SHA-256: both against the published test vectors of FIPS 180-2 (one block, none, two blocks,
// a million bytes).
TEST(GradeBuild, ContentHashIsSha256) {
  const std::pair<std::string, const char*> vectors[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [data, sum] : vectors) {
    EXPECT_EQ(content_hash(data), sum) << data.size();
    EXPECT_EQ(sha256_hex(data), sum) << data.size();
  }
}

TEST(GradeBuild, LanguagesByNameAndCommand) {
  struct R {
    const char* file;
    std::optional<SourceLanguage> l;
  };
  const R table[] = {{"a.c", SourceLanguage::c},
                     {"a.cpp", SourceLanguage::cpp},
                     {"a.cc", SourceLanguage::cpp},
                     {"a.cxx", SourceLanguage::cpp},
                     {"a.c++", SourceLanguage::cpp},
                     {"a.py", SourceLanguage::python},
                     {"a.C", SourceLanguage::cpp},
                     {"dir/.c", std::nullopt},
                     {"a.py3", SourceLanguage::python},
                     {"a.java", SourceLanguage::java},
                     {"a.rs", SourceLanguage::rust},
                     {"a.go", SourceLanguage::go},
                     {"a.pas", SourceLanguage::pascal},
                     {"a.js", SourceLanguage::javascript},
                     {"a.sh", SourceLanguage::bash},
                     {"a.kt", SourceLanguage::kotlin},
                     {"a.hs", std::nullopt},
                     {"a.pyc", std::nullopt},
                     {"a", std::nullopt}};
  for (const R& r : table)
    EXPECT_EQ(source_language_of(r.file), r.l) << r.file;
  BuildSettings s;
  EXPECT_FALSE(parse_compile_option("cpp=clang++ -O1", s));
  EXPECT_EQ(s.commands[SourceLanguage::cpp],
            (std::vector<std::string>{"clang++", "-O1", "{files}", "-o", "{binary}"}));
  EXPECT_FALSE(parse_compile_option("c=gcc {files} -o {binary} -lm", s));
  EXPECT_EQ(s.commands[SourceLanguage::c].back(), "-lm");
  EXPECT_EQ(*parse_compile_option("haskell=ghc", s),
            "bad --compile 'haskell=ghc' (LANG=COMMAND, LANG one of c, cpp, python3, java, rust, go, "
            "pascal, javascript, bash, sh, kotlin, ruby, lua, perl, fortran, prolog, awk)");
  EXPECT_EQ(
      *parse_compile_option("kotlin=kotlinc", s),
      "bad --compile 'kotlin=kotlinc': name the sources ({files} or {main}) and the program ({binary})");
  EXPECT_EQ(*parse_compile_option("java=javac", s),
            "bad --compile 'java=javac': name the sources ({files} or {main}) and the program ({binary})");
  EXPECT_FALSE(parse_compile_option("rust=rustc -C opt-level=3 -o {binary} {main}", s));
  EXPECT_TRUE(parse_compile_option("cpp=", s));
  EXPECT_EQ(default_command(SourceLanguage::c),
            (std::vector<std::string>{"gcc", "-O2", "-std=gnu17", "{files}", "-o", "{binary}", "-lm"}));
}

// What a build is planned as: a folder of two languages is refused unless its language is given,
// and then only that language's files are built; a file whose name does not say the language it
// is given (no extension, or the other language's) is compiled as that language (-x).
TEST(GradeBuild, ThePlanOfABuild) {
  TempDir dir;
  put(dir.path + "/mixed/a.c", copy_c);
  put(dir.path + "/mixed/b.cpp", copy_cpp);
  put(dir.path + "/sol", copy_c);
  put(dir.path + "/sol.cpp", copy_c);
  put(dir.path + "/sol.c", copy_c);
  const BuildSettings s;
  BuildJob job;
  EXPECT_EQ(plan_build({dir.path + "/mixed", std::nullopt, ""}, s, job),
            "the folder " + dir.path +
                "/mixed holds sources of two languages (give its language in submissions.yaml)");
  EXPECT_EQ(plan_build({dir.path + "/sol", std::nullopt, ""}, s, job),
            "the language of " + dir.path +
                "/sol is not known (.c, .cpp .cc .cxx .c++ .C, .py .py3, .java, .rs, .go, .pas, .js, .sh, "
                ".kt, .rb, .lua, .pm, "
                ".f90, .pl, .awk)");
  struct Row {
    std::string path;
    SourceLanguage language;
    std::vector<std::string> files;  // what is built, as it is given to the compiler
  };
  const Row table[] = {
      {dir.path + "/mixed", SourceLanguage::c, {"a.c"}},
      {dir.path + "/mixed", SourceLanguage::cpp, {"b.cpp"}},
      {dir.path + "/sol", SourceLanguage::c, {"-x", "c", "sol"}},
      {dir.path + "/sol", SourceLanguage::cpp, {"-x", "c++", "sol"}},
      {dir.path + "/sol.cpp", SourceLanguage::c, {"-x", "c", "sol.cpp"}},
      {dir.path + "/sol.c", SourceLanguage::cpp, {"-x", "c++", "sol.c"}},
      {dir.path + "/sol.c", SourceLanguage::c, {"sol.c"}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.path + " as " + language_name(row.language));
    BuildJob j;
    ASSERT_FALSE(plan_build({row.path, row.language, ""}, s, j));
    EXPECT_EQ(j.language, row.language);
    // The default command: the compiler, its two flags, then the sources before "-o {binary}".
    ASSERT_EQ(j.argv.size(), 3 + row.files.size() + 2 + (row.language == SourceLanguage::c ? 1 : 0));
    EXPECT_EQ(std::vector<std::string>(j.argv.begin() + 3, j.argv.begin() + 3 + row.files.size()), row.files);
  }
}

// The cache key holds everything the program depends on, each part on its own: the compiler as it
// is now (a file of the same name and size put in its place, or the same one touched within its
// second), the command, whether the build is confined or stripped, and the sources' bytes.
TEST(GradeBuild, TheKeyChangesWithWhatTheProgramDependsOn) {
  TempDir dir;
  const std::string cc = dir.path + "/cc", source = dir.path + "/a.c";
  auto compiler = [&](const std::string& text, timespec when) {
    put(cc, text, 0755);
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, cc.c_str(), times, 0), 0);
  };
  const std::string wrapper = "#!/bin/sh\n# one\nexec gcc \"$@\"\n",
                    other = "#!/bin/sh\n# two\nexec gcc \"$@\"\n";
  ASSERT_EQ(wrapper.size(), other.size());
  BuildSettings base;
  ASSERT_FALSE(parse_compile_option("c=" + cc + " -O2 {files} -o {binary}", base));
  auto key = [&](const BuildSettings& s) {
    BuildJob j;
    EXPECT_FALSE(plan_build({source, std::nullopt, ""}, s, j));
    return j.key;
  };
  struct Row {
    const char* what;
    std::function<void(BuildSettings&)> change;
  };
  const Row table[] = {
      {"another compiler of the same size",
       [&](BuildSettings&) {
         compiler(other, {2000, 0});
       }},
      {"the compiler touched within its second",
       [&](BuildSettings&) {
         compiler(wrapper, {1000, 5});
       }},
      {"another command",
       [&](BuildSettings& s) { ASSERT_FALSE(parse_compile_option("c=" + cc + " -O1", s)); }},
      {"not confined", [](BuildSettings& s) { s.confine = false; }},
      {"stripped", [](BuildSettings& s) { s.strip = "strip"; }},
      {"another source of the same size", [&](BuildSettings&) { put(source, std::string(copy_c) + "//"); }},
  };
  put(source, std::string(copy_c) + "/*");
  compiler(wrapper, {1000, 0});
  const std::string first = key(base);
  EXPECT_EQ(key(base), first);  // the same build, the same key
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    BuildSettings s = base;
    row.change(s);
    EXPECT_NE(key(s), first);
    put(source, std::string(copy_c) + "/*");
    compiler(wrapper, {1000, 0});
    EXPECT_EQ(key(base), first);
  }
}

TEST(GradeBuild, APackageOfSourcesThenTheCache) {
  Package p;
  TempDir out;  // the report's own folder: a fixed name in the shared /tmp may be another user's
  const std::string report = out.path + "/r.json";
  const RunResult r = p.grade_it({"--report", report});
  EXPECT_EQ(r.status, 1) << r.out << r.err;  // a compile error and a broken rule: not as expected
  const std::vector<std::string> lines = after_first_pass(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "built 4 sources: 4 compiled, 0 from the cache");
  EXPECT_EQ(lines[1].rfind("time limit ", 0), 0u) << lines[1];
  const std::vector<std::string> broken = row_of(r.out, "wrong_answer/broken.cpp");
  ASSERT_EQ(broken.size(), 4u) << r.out;
  EXPECT_NE(broken[0].find(" some WA "), std::string::npos) << broken[0];
  EXPECT_NE(broken[0].find("  CE   CE   CE   CE   CE   CE   CE   CE   CE   CE  "), std::string::npos)
      << broken[0];
  EXPECT_EQ(broken[0].substr(broken[0].size() - 13), "compile error");
  EXPECT_EQ(broken[1].rfind("    broken.cpp:1:21: error: ", 0), 0u) << broken[1];
  EXPECT_NE(broken[1].find("undefined_name"), std::string::npos);
  for (const char* ok : {"accepted/copy.cpp ", "accepted/copy.py ", "accepted/two_files ",
                         "wrong_answer/off45.py ", "time_limit_exceeded/slow "}) {
    const std::vector<std::string> row = row_of(r.out, ok);
    ASSERT_EQ(row.size(), 1u) << ok << "\n" << r.out;
    EXPECT_EQ(row[0].substr(row[0].find("MiB  ") + 5, 11), "as expected") << row[0];
  }
  const std::vector<std::string> c = row_of(r.out, "accepted/copy.c");
  ASSERT_EQ(c.size(), 1u) << r.out;
  EXPECT_NE(c[0].find("OK on all; some TLE  OK "), std::string::npos) << c[0];
  EXPECT_NE(c[0].find("expected some TLE, got OK on all ten"), std::string::npos) << c[0];
  EXPECT_NE(r.out.find("WA   TLE  TLE  TLE  TLE  TLE"), std::string::npos) << r.out;  // slow: .45 WA

  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["builds"], nlohmann::json::parse(R"({"compiled": 4, "from_cache": 0})"));
  std::map<std::string, nlohmann::json> by_name;
  for (const auto& s : j["solutions"])
    by_name[s["name"]] = s;
  const auto& b = by_name["wrong_answer/broken.cpp"];
  EXPECT_EQ(b["result"], "compile error");
  EXPECT_EQ(b["as_expected"], false);
  EXPECT_EQ(b["cases"].size(), 0u);
  EXPECT_EQ(b["build"]["language"], "cpp");
  EXPECT_EQ(b["build"]["compiled"], true);
  EXPECT_EQ(b["build"]["errors"].get<std::string>().rfind("broken.cpp:1:21: error: ", 0), 0u);
  const auto& command = b["build"]["command"];
  EXPECT_EQ(command[command.size() - 3], "broken.cpp");
  EXPECT_EQ(command.back(), "{binary}");
  EXPECT_EQ(by_name["accepted/two_files"]["build"]["command"][3], "half.cc");  // both, by name
  EXPECT_EQ(by_name["accepted/two_files"]["build"]["command"][4], "main.cpp");
  EXPECT_EQ(by_name["time_limit_exceeded/slow"]["build"]["language"], "python3");
  EXPECT_EQ(by_name["time_limit_exceeded/slow"]["build"]["command"].back(),
            p.subs + "/time_limit_exceeded/slow/run.py");
  EXPECT_EQ(by_name["time_limit_exceeded/slow"]["build"]["compiled"], false);
  EXPECT_TRUE(by_name["accepted/copy.py"]["build"]["errors"].is_null());

  // The next grading compiles nothing: every program, and the compiler's errors, are cached.
  const RunResult again = p.grade_it({"--report", report});
  EXPECT_EQ(again.status, 1) << again.out << again.err;
  EXPECT_EQ(split_lines(again.out)[0], "built 4 sources: 0 compiled, 4 from the cache");
  EXPECT_EQ(row_of(again.out, "wrong_answer/broken.cpp"), broken);
  EXPECT_EQ(nlohmann::json::parse(read_file(report))["builds"],
            nlohmann::json::parse(R"({"compiled": 0, "from_cache": 4})"));
  // A changed source is built anew, the others are not.
  put(p.subs + "/wrong_answer/broken.cpp", "int main() { return 0 }\n");
  const RunResult changed = p.grade_it();
  EXPECT_EQ(split_lines(changed.out)[0], "built 4 sources: 1 compiled, 3 from the cache") << changed.out;
  EXPECT_NE(changed.out.find("broken.cpp:1:22: error: expected "), std::string::npos) << changed.out;
}

// The cache says only what it built: a program is taken from it while every file its compiler
// read is as it was (a header the solutions share changed: built anew, and the new program runs),
// and while its entry is the grader's alone (one that others may write is built anew, said once).
// A cache folder that others may write is a setup error that says how to fix it.
TEST(GradeBuild, TheCacheOnlySaysWhatItBuilt) {
  Package p;
  put(p.subs + "/shared.h", "inline int shift() { return 0; }\n");
  put(p.subs + "/accepted/copy.cpp",
      "#include <iostream>\n#include \"../shared.h\"\n"
      "int main() { int x; std::cin >> x; std::cout << x + shift() << '\\n'; }\n");
  ASSERT_EQ(p.grade_it().status, 1);
  const RunResult same = p.grade_it();
  EXPECT_EQ(split_lines(same.out)[0], "built 4 sources: 0 compiled, 4 from the cache") << same.out;
  put(p.subs + "/shared.h", "inline int shift() { return 1; }\n");  // every case now WA
  const RunResult changed = p.grade_it();
  EXPECT_EQ(split_lines(changed.out)[0], "built 4 sources: 1 compiled, 3 from the cache") << changed.out;
  const std::vector<std::string> row = row_of(changed.out, "accepted/copy.cpp");
  ASSERT_FALSE(row.empty()) << changed.out;
  EXPECT_NE(row[0].find("WA   WA   WA"), std::string::npos) << row[0];

  // An entry others may write: not used, built anew, and said once.
  std::string entry;
  for (const std::string& name : list_dir(p.cache.path))
    if (name.size() == 64 &&
        read_file(p.cache.path + "/" + name + "/deps.sig").find("shared.h") != std::string::npos)
      entry = p.cache.path + "/" + name;
  ASSERT_FALSE(entry.empty());
  chmod(entry.c_str(), 0777);
  const RunResult planted = p.grade_it();
  EXPECT_EQ(split_lines(planted.out)[0], "built 4 sources: 1 compiled, 3 from the cache") << planted.out;
  EXPECT_EQ(notes_of(planted.err),
            std::vector<std::string>{
                "the cached build of " + p.subs +
                "/accepted/copy.cpp was not the grader's own (writable by others (mode 0777)): "
                "built anew"})
      << planted.err;
  struct stat st {};
  ASSERT_EQ(stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 022, 0u);  // the new entry is the grader's alone

  chmod(p.cache.path.c_str(), 0777);
  const RunResult open_cache = p.grade_it();
  EXPECT_EQ(open_cache.status, 2);
  EXPECT_EQ(open_cache.out, "");
  EXPECT_EQ(
      without_notes(open_cache.err),
      "grade_case: the build cache " + p.cache.path +
          " is not the grader's alone (writable by others (mode 0777)): another user could put a program "
          "there that runs in this grading; give another folder with GRADE_CASE_CACHE, or make it yours and "
          "not writable by others (chmod go-w)\n");
  chmod(p.cache.path.c_str(), 0700);
}

// The compilers that give the list of what they read, by name; the list as -MD writes it, with
// escaped spaces and continued lines; the pruning, oldest first, never this grading's entries.
TEST(GradeBuild, DependencyListsAndPruning) {
  struct Named {
    const char* compiler;
    bool lists;
  };
  const Named names[] = {{"/usr/bin/g++", true}, {"gcc", true},
                         {"g++-12", true},       {"x86_64-linux-gnu-gcc-12", true},
                         {"clang++", true},      {"cc", true},
                         {"c++", true},          {"/opt/tcc", false},
                         {"javac", false},       {"my-g++-wrapper.sh", false},
                         {"g++x", false}};
  for (const Named& n : names)
    EXPECT_EQ(writes_dependencies(n.compiler), n.lists) << n.compiler;

  TempDir src;
  put(src.path + "/a b.h", "int x;\n");
  put(src.path + "/main.cpp", "#include \"a b.h\"\n");
  put(src.path + "/deps", "program: main.cpp a\\ b.h \\\n /usr/include/stdio.h\n");
  const std::string sigs = dependency_signatures(src.path + "/deps", src.path).value_or("");
  const std::vector<std::string> lines = split_lines(sigs);
  ASSERT_EQ(lines.size(), 4u) << sigs;
  EXPECT_EQ(lines[0], src.path + "/main.cpp\tsha256:" + sha256_hex("#include \"a b.h\"\n"));
  EXPECT_EQ(lines[1], src.path + "/a b.h\tsha256:" + sha256_hex("int x;\n"));
  EXPECT_EQ(lines[2].rfind("/usr/include/stdio.h\tstat:", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind(src.path + "/\tlisting:", 0), 0u) << lines[3];  // the folder it searched
  EXPECT_TRUE(signatures_hold(sigs));
  put(src.path + "/a b.h", "int y;\n");
  EXPECT_FALSE(signatures_hold(sigs));
  EXPECT_FALSE(signatures_hold(""));  // an entry without signatures is never taken
  EXPECT_EQ(dependency_signatures(src.path + "/missing", src.path), std::nullopt);

  TempDir cache;
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  for (const std::string& name : {a, b, c}) {
    ASSERT_EQ(mkdir((cache.path + "/" + name).c_str(), 0755), 0);
    put(cache.path + "/" + name + "/program", std::string(64 << 10, 'x'));
  }
  const timespec old[2] = {{100, 0}, {100, 0}}, older[2] = {{50, 0}, {50, 0}};
  utimensat(AT_FDCWD, (cache.path + "/" + a).c_str(), older, 0);  // used longest ago
  utimensat(AT_FDCWD, (cache.path + "/" + b).c_str(), old, 0);
  EXPECT_EQ(BuildCache(cache.path, 1LL << 30).prune({}), 0);   // within the limit: nothing goes
  EXPECT_EQ(BuildCache(cache.path, 100 << 10).prune({a}), 2);  // a is this grading's: b, then c go
  EXPECT_EQ(list_dir(cache.path), std::vector<std::string>{a});
}

// Whatever a solution of the folder needs and the machine lacks is that solution's row, not
// graded, with why; the others are graded (status 1). Given as the command, it stops the grading
// before anything runs.
TEST(GradeBuild, MissingToolsAndInterpretersAreTheirSolutionsRows) {
  Package p;
  struct R {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> make;
    std::string name, why;
  };
  const std::string subs = p.subs;
  const R table[] = {
      {"no C++ compiler",
       {"--compile", "cpp=no-such-compiler -O2"},
       [] {},
       "accepted/copy.cpp",
       "no-such-compiler is not on PATH (needed to build C++, for " + subs + "/accepted/copy.cpp)"},
      {"no Python",
       {"--compile", "python3=no-such-python"},
       [] {},
       "accepted/copy.py",
       "no-such-python is not on the runs' PATH (needed to build Python 3, for " + subs +
           "/accepted/copy.py)"},
      {"a script whose interpreter is missing, through env",
       {},
       [subs] { put(subs + "/accepted/ghost", "#!/usr/bin/env no-such-interpreter-here\n", 0755); },
       "accepted/ghost",
       "its interpreter no-such-interpreter-here (through /usr/bin/env) is not on PATH"},
  };
  const std::string report = p.root.path + "/r.json";
  for (const R& row : table) {
    SCOPED_TRACE(row.what);
    row.make();
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--report", report});
    const RunResult r = p.grade_it(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("    " + row.why + "\n"), std::string::npos) << r.out;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    bool seen = false, others_ran = false;
    for (const nlohmann::json& s : j["solutions"]) {
      if (s["name"] != row.name) {
        others_ran = others_ran || !s["cases"].empty();
        continue;
      }
      seen = true;
      EXPECT_EQ(s["result"], "not graded");
      EXPECT_EQ(s["build"]["errors"], row.why);
      EXPECT_EQ(s["cases"].size(), 0u);
    }
    EXPECT_TRUE(seen) << r.out;
    EXPECT_TRUE(others_ran) << r.out;
  }
  const RunResult r = run_program(
      grade, {"--compile", "cpp=no-such-compiler", "--dir", p.cases.path, p.subs + "/accepted/copy.cpp"},
      p.root.path, [&p] { setenv("GRADE_CASE_CACHE", p.cache.path.c_str(), 1); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(without_notes(r.err), "grade_case: no-such-compiler is not on PATH (needed to build C++, for " +
                                      subs + "/accepted/copy.cpp)\n");
}

// A confined build writes only its own folder and cannot read the cases; an honest build (the
// package above) works under the same rules.
TEST(GradeBuild, AConfinedBuildKeepsToItsFolder) {
  Package p;
  TempDir outside;
  const std::string compiler = outside.path + "/cc.sh", mark = outside.path + "/written";
  put(compiler,
      "#!/bin/sh\n"
      "cat " +
          p.cases.path +
          "/.41.in >&2 || echo cannot read the cases >&2\n"
          "echo x > " +
          mark +
          " || echo cannot write outside >&2\n"
          "exit 1\n",
      0755);
  std::filesystem::remove_all(p.subs);
  put(p.subs + "/accepted/copy.c", copy_c);
  const RunResult r = p.grade_it({"--compile", "c=" + compiler, "--time-limit", "1"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("cannot read the cases"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cannot write outside"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(mark));
  EXPECT_EQ(r.out.find("\n41\n"), std::string::npos);
}

// A source given as the command is built and graded (its build may read the folder of solutions
// its folder is in, for a header the sources share), with the arguments after it; one that does
// not compile is status 1 with the compiler's errors.
TEST(GradeBuild, ASourceAsTheCommand) {
  Package p;
  const std::string dir = p.cache.path;
  auto env = [dir] { setenv("GRADE_CASE_CACHE", dir.c_str(), 1); };
  const RunResult ok =
      run_program(grade, {"--dir", p.cases.path, p.subs + "/accepted/copy.cpp"}, p.root.path, env);
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_EQ(split_lines(ok.out).front(), "built 1 source: 1 compiled, 0 from the cache");
  EXPECT_EQ(split_lines(ok.out).back().rfind("10 of 10 cases OK", 0), 0u) << ok.out;
  put(p.subs + "/shared.h", "#define SHARED_ANSWER 1\n");
  put(p.subs + "/accepted/shares.cpp", std::string("#include \"../shared.h\"\n") + copy_cpp);
  const RunResult shares =
      run_program(grade, {"--dir", p.cases.path, p.subs + "/accepted/shares.cpp"}, p.root.path, env);
  EXPECT_EQ(shares.status, 0) << shares.out << shares.err;
  // The arguments after the source are the program's own, as after any command.
  put(p.subs + "/accepted/args.cpp",
      "#include <iostream>\n#include <string>\n"
      "int main(int argc, char** argv) { int x; std::cin >> x;\n"
      "  bool as_given = argc == 3 && std::string(argv[1]) == \"one\" && std::string(argv[2]) == \"--two\";\n"
      "  std::cout << (as_given ? x : -1) << '\\n'; }\n");
  const RunResult args = run_program(
      grade, {"--dir", p.cases.path, p.subs + "/accepted/args.cpp", "one", "--two"}, p.root.path, env);
  EXPECT_EQ(args.status, 0) << args.out << args.err;
  const RunResult py =
      run_program(grade, {"--dir", p.cases.path, p.subs + "/wrong_answer/off45.py"}, p.root.path, env);
  EXPECT_EQ(py.status, 1) << py.out << py.err;
  EXPECT_NE(py.out.find(".45  WA "), std::string::npos) << py.out;
  const RunResult ce =
      run_program(grade, {"--dir", p.cases.path, p.subs + "/wrong_answer/broken.cpp"}, p.root.path, env);
  EXPECT_EQ(ce.status, 1) << ce.out << ce.err;
  const std::vector<std::string> lines = split_lines(ce.out);
  ASSERT_GE(lines.size(), 3u) << ce.out;
  EXPECT_EQ(lines[1], p.subs + "/wrong_answer/broken.cpp: compile error");
  EXPECT_EQ(lines[2].rfind("    broken.cpp:1:21: error: ", 0), 0u) << lines[2];
}

// As root a build is a user of its own (uid 62000 up), so it reads nothing the runs may not: a
// source that includes or embeds /etc/shadow does not build, and no byte of the file is in the
// output, the errors or the report; a source others cannot read is a setup error with the fix.
TEST(GradeBuild, AsRootABuildReadsOnlyWhatOthersMay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: builds are users of their own only as root";
  std::string secret;
  std::ifstream shadow("/etc/shadow");
  if (!std::getline(shadow, secret) || secret.size() < 8) GTEST_SKIP() << "no /etc/shadow here";
  Package p;
  TempDir out;
  const std::string report = out.path + "/r.json";
  put(p.subs + "/accepted/includes.c", "#include \"/etc/shadow\"\nint main(void) { return 0; }\n");
  put(p.subs + "/accepted/embeds.c",
      "__asm__(\".section .rodata\\n.incbin \\\"/etc/shadow\\\"\\n.previous\");\n"
      "int main(void) { return 0; }\n");
  const std::string compiler = p.root.path + "/who.sh";  // a compiler that says who runs it
  put(compiler, "#!/bin/sh\necho \"built as uid $(id -u)\"\nexit 1\n", 0755);
  struct Row {
    std::string source;
    std::vector<std::string> more;
    std::string says;
  };
  const Row table[] = {
      {p.subs + "/accepted/includes.c", {}, "Permission denied"},
      {p.subs + "/accepted/embeds.c", {}, "file not found: /etc/shadow"},  // the assembler's words
      {p.subs + "/accepted/copy.c", {"--compile", "c=" + compiler}, "built as uid "},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.source);
    std::vector<std::string> args = {"--dir", p.cases.path, "--report", report};
    args.insert(args.end(), row.more.begin(), row.more.end());
    args.push_back(row.source);
    const std::string dir = p.cache.path;
    const RunResult r =
        run_program(grade, args, p.root.path, [dir] { setenv("GRADE_CASE_CACHE", dir.c_str(), 1); });
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(row.source + ": compile error"), std::string::npos) << r.out;
    const std::size_t said = r.out.find(row.says);
    ASSERT_NE(said, std::string::npos) << r.out;
    if (row.says == "built as uid ") {  // one of the builds' own users (another grading may hold the first)
      const long uid = std::atol(r.out.c_str() + said + row.says.size());
      EXPECT_GE(uid, 62000) << r.out;
      EXPECT_LT(uid, 63000) << r.out;
    }
    for (const std::string& text : {r.out, r.err, read_file(report)})
      EXPECT_EQ(text.find(secret), std::string::npos);
  }
  // Sources in a folder others cannot enter: said before anything is built.
  chmod((p.subs + "/accepted").c_str(), 0700);
  const RunResult closed = p.grade_it();
  chmod((p.subs + "/accepted").c_str(), 0755);
  EXPECT_EQ(closed.status, 2);
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(
      without_notes(closed.err)
          .rfind("grade_case: the builds' users (uid 62000 up) cannot read " + p.subs + "/accepted/", 0),
      0u)
      << closed.err;
  EXPECT_NE(closed.err.find(": " + p.subs +
                            "/accepted (mode 0700) is closed to others; let others enter it (chmod o+x " +
                            p.subs + "/accepted), or grade as the user who owns it\n"),
            std::string::npos)
      << closed.err;
}

// Each build is held to its limits, and a build stopped by one is not cached (another try may
// not meet it): CPU time (SIGXCPU), wall time, address space; a process it leaves behind is
// killed with its group; a compiler that cannot be started is said so, as a solution that cannot
// start is, and not cached either; a file past the output limit stops the build. The builds run here in the
// test's own process, which waits by napping.
TEST(GradeBuild, EveryBuildUnderItsLimits) {
  TempDir cache, src;
  write_file(src.path + "/a.c", "int main(void) { return 0; }\n");
  const std::string broken = src.path + "/cc";  // its interpreter is missing: the exec fails
  write_file(broken, "#!/nonexistent/interpreter\n");
  chmod(broken.c_str(), 0755);
  auto job = [&](const std::string& key, std::vector<std::string> argv) {
    BuildJob j;
    j.language = SourceLanguage::c;
    j.folder = src.path;
    j.files = {"a.c"};
    j.argv = std::move(argv);
    j.key = key;
    return j;
  };
  const std::string mark = "1000." + std::to_string(getpid());  // sleep's argument, ours alone
  const std::vector<BuildJob> jobs = {
      job("spin", {"/bin/sh", "-c", "while :; do :; done"}),
      job("nap", {"/bin/sh", "-c", "sleep 60"}),
      job("hog", {"/bin/sh", "-c", "exec python3 -c 'x = bytearray(1 << 30)'"}),
      job("leaves", {"/bin/sh", "-c", "sleep " + mark + " & cp /bin/true \"$0\"", "{binary}"}),
      job("unstartable", {broken, "a.c"}),
      job("big", {"/bin/sh", "-c", "exec head -c 2097152 /dev/zero >\"$0\"", "{binary}"}),
  };
  BuildSettings s;
  s.cache = cache.path;
  s.jobs = 4;
  s.seconds = 1;
  s.wall = 15;  // 1 s of CPU time, and python3's start, within it even on a loaded machine
  s.memory = 256LL << 20;
  s.output = 1 << 20;
  s.confine = false;
  sigset_t none;
  sigemptyset(&none);
  Supervisor sup(none, 4, false);
  const BuildResults r = build_all(jobs, s, sup);
  ASSERT_EQ(r.built.size(), 6u);
  EXPECT_FALSE(r.outcome.error());
  EXPECT_EQ(why(r.built[0].failure), "killed by CPU time limit exceeded (over the build's CPU time)");
  EXPECT_EQ(why(r.built[1].failure), "stopped after 15 s of wall time");
  EXPECT_NE(why(r.built[2].failure).find("MemoryError"), std::string::npos) << why(r.built[2].failure);
  EXPECT_FALSE(r.built[3].failure) << why(r.built[3].failure);
  EXPECT_EQ(r.built[3].program.exe, cache.path + "/leaves/program");
  EXPECT_EQ(why(r.built[4].failure), "cannot start " + broken + ": No such file or directory");
  EXPECT_EQ(why(r.built[5].failure),
            "killed by File size limit exceeded (a file over the build's output limit of 1 MiB)");
  // Only what the compiler itself decided is kept: a program, or its errors.
  EXPECT_EQ(list_dir(cache.path), (std::vector<std::string>{"hog", "leaves"}));
  for (const std::string& pid : list_dir("/proc")) {
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline;
    const int fd = open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[256];
    const ssize_t k = read(fd, buf, sizeof buf);
    close(fd);
    if (k > 0) cmdline.assign(buf, static_cast<std::size_t>(k));
    EXPECT_EQ(cmdline.find(std::string("sleep") + '\0' + mark), std::string::npos)
        << "left running: pid " << pid;
  }
}
