// Building the original source and its mutants: each text is written as a file of the same name
// in a folder of its own and compiled there by the same command, several at once, each under a
// time limit; a built binary is stripped (its build id too), so two texts that compile to the
// same code give byte-identical files. The interface is one call, so another way of building can
// take its place. Cost: one compiler and one strip per text, `jobs` at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "results.h"

enum class Language { c, cpp };
// "C", "C++".
const char* language_name(Language l);
// The language of a source by its extension (.c; .cc .cpp .cxx .c++ .C), or nullopt.
std::optional<Language> language_of(const std::string& path);

// A compile command: its words, with {source} and {binary} where the files go.
using Command = std::vector<std::string>;
// `gcc -O2 -std=gnu17 -o {binary} {source} -lm`, `g++ -O2 -std=gnu++20 -o {binary} {source}`.
Command default_command(Language l);
// Reads --compile's "LANG=COMMAND" (LANG c or c++, COMMAND words split at spaces, with {source}
// and {binary} each once) into commands.
[[nodiscard]] Error parse_compile(const std::string& arg, std::map<Language, Command>& commands);

enum class BuildStatus { built, not_compiled, timed_out };
// "built", "not compiled", "timed out".
const char* build_status_name(BuildStatus s);

struct Built {
  BuildStatus status = BuildStatus::not_compiled;
  std::string binary;   // the stripped binary (built)
  std::string image;    // its bytes (built)
  std::string message;  // the first line of the compiler's messages (not built)
};

struct BuildPlan {
  Command command;                // with {source} and {binary}
  std::string file_name;          // every text is built as a file of this name
  std::string include_dir;        // searched for "..." includes first (the original's folder)
  std::string work_dir;           // an empty folder of the grader's, for every build
  int jobs = 1;                   // compiles at once
  double seconds = 60;            // wall time a compile may take
  std::function<int(int)> await;  // waits up to ms for a child's end; returns an ending signal or 0
};

class MutantBuilder {
 public:
  virtual ~MutantBuilder() = default;
  // Builds every text, calling done(k) as text k is finished; fills out (one per text). Returns
  // an ending signal that stopped the builds (every compiler then killed and reaped), or 0; an
  // error of the grader's own (a compiler that cannot be started) in fault.
  virtual int build(const std::vector<std::string>& texts, std::vector<Built>& out,
                    const std::function<void(std::size_t)>& done, Error& fault) = 0;
};

// The builder that runs the plan's compiler and then strip.
std::unique_ptr<MutantBuilder> compiler_builder(BuildPlan plan);
