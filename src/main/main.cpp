#include "main/app_main.hpp"

// Hands the process straight to app_main and returns its exit code.
int main() { return kelvaran::app_main(); }
