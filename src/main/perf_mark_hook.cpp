#include "main/perf_mark_hook.hpp"

#include "perf/perf.hpp"

namespace kelvaran {

// Forwards dispatcher perf marks unchanged to the perf module's recorder.
void record_command_perf_mark(std::string_view name) { record_perf_mark(name); }

}  // namespace kelvaran
