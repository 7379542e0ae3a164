// zarvo_runtime_probe: the console test driver of zarvo's agent runtime.
#include "bin/zarvo_runtime_probe/probe_cli.h"

int main(int argc, char** argv) { return probe::probe_main(argc, argv); }
