// Completing a remote or cached mode from the local mode of the same id.
#pragma once

#include <vector>

#include "models/mode.hpp"

namespace kelvaran {

// Each of the nineteen mergeable fields that is empty in `target` (an absent optional value,
// a list without elements) receives a copy of the local value. Ids are not compared here.
void fill_missing_mode_fields(ModeConfig& target, const ModeConfig& local);

// Completes every target from the first local mode with the same id (exact bytes); targets
// without a local twin are left as they are. The list keeps its length and order.
void complete_modes_from_local(std::vector<ModeConfig>& targets,
                               const std::vector<ModeConfig>& local_modes);

}  // namespace kelvaran
