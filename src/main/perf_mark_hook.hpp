// Where commands served by the dispatcher record their perf marks ("perf_mark" and
// "window.main_shown").
#pragma once

#include <string_view>

namespace kelvaran {

// Records a perf mark with neither a phase duration nor an item count.
void record_command_perf_mark(std::string_view name);

}  // namespace kelvaran
