// Sub-commands of the ftx tool; each takes the arguments after its name.
#pragma once

namespace ftx {

int run_encode(int argc, char** argv);
int run_decode(int argc, char** argv);

}  // namespace ftx
