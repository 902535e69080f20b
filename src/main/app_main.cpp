#include "main/app_main.hpp"

namespace kelvaran {

int app_main() { return 0; }

}  // namespace kelvaran
