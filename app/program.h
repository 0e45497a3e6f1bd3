#pragma once

namespace frothwick {

// Parses the command line, runs the game and returns the process exit code.
int run_program(int argc, char** argv);

}  // namespace frothwick
