/*
 * Passes the arguments after the program name to run_ps_check and returns its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ps_check::run_ps_check(args, std::cout, std::cerr);
}
