// frothwick: runs the game's frame loop headless.
#include "app/program.h"

int main(int argc, char** argv) { return frothwick::run_program(argc, argv); }
