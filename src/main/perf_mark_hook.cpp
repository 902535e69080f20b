#include "main/perf_mark_hook.hpp"

namespace kelvaran {

void record_command_perf_mark(std::string_view name) {
    // HOOK: forward to the perf module's record_perf_mark(name) once it is built; until then the
    // marks of perf_mark and kelvaran_open_main are dropped here.
    static_cast<void>(name);
}

}  // namespace kelvaran
