// A build's note says the command as it ran: for C and C++ the compiler's words, for Python the
// interpreter's resolved path and its words.
#include "built.h"

#include <cassert>

BuiltPrograms built_programs(const Plan& p, const std::vector<std::string>& command, const BuildResults& b) {
  assert(b.built.size() == p.jobs.size() && b.outcome.done());
  assert(p.built_for.empty() || p.built_for.size() == p.jobs.size());
  BuiltPrograms out;
  out.program = p.program;
  out.folder = p.folder;
  for (std::size_t k = 0; k < p.jobs.size(); ++k) {
    const BuildJob& job = p.jobs[k];
    const BuiltSource& built = b.built[k];
    std::vector<std::string> words = compiled(job.language) ? job.argv : job.run.argv;
    if (!compiled(job.language)) words[0] = job.run.exe;
    const BuildNote note{language_name(job.language), words, built.compiled, built.from_cache, built.failure};
    out.compiled += built.compiled ? 1 : 0;
    out.from_cache += built.from_cache ? 1 : 0;
    if (p.built_for.empty()) {  // command mode: its one source
      out.build = note;
      out.program = built.program;
      if (!command.empty())
        out.program.argv.insert(out.program.argv.end(), command.begin() + 1, command.end());
    } else {
      Solution& sol = out.folder.solutions[p.built_for[k]];
      sol.build = note;
      sol.program = built.program;
    }
  }
  return out;
}

std::optional<std::string> built_line(const BuiltPrograms& b) {
  const std::size_t all = b.compiled + b.from_cache;
  if (all == 0) return std::nullopt;
  return "built " + std::to_string(all) + " source" + (all == 1 ? "" : "s") + ": " +
         std::to_string(b.compiled) + " compiled, " + std::to_string(b.from_cache) + " from the cache\n";
}
