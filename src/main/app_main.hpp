// The program's entry point: process start, logging, the application context and the host.
#pragma once

namespace kelvaran {

// Exit status 101 on a fatal start-up error. The launcher takes no command-line arguments.
int app_main();

}  // namespace kelvaran
