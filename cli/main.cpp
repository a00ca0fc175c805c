// diskfacts-cli: the command-line front end.
#include <iostream>

#include "cli/Commands.h"

int main(int argc, char** argv) { return df::cli::RunCli(argc, argv, std::cout, std::cerr); }
