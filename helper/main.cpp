/*
 * Passes the arguments after the program name to ravik::run, returning its exit status.
 */
#include "core/lifecycle.hpp"

int main(int argc, char** argv) { return ravik::run(std::vector<std::string>(argv + 1, argv + argc)); }
