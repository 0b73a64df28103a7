#pragma once
// The benchmarks of spelling, registered by kv_bench and tool_bench: one keystroke in a full
// question box with its words checked beside the same keystroke without spelling, and
// `proveri --pravopis` on the full database beside the dictionary opened and asked each of the
// database's distinct words once.
#include <map>
#include <string>

namespace bench {

// kv_bench: "Spelling/keystroke", ".../without", ".../box-asked-whole".
void RegisterSpellingKeystroke(bool small);
void ReportSpellingKeystroke(const std::map<std::string, double>& ms);

// tool_bench: "Pravopis", "Pravopis/floor" on a database written to `file`.
void RegisterSpellingTool(bool small, const std::string& file);
void ReportSpellingTool(const std::map<std::string, double>& ms);

} // namespace bench
