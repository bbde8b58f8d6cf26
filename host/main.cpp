// Linux entry of the host program: hands the arguments after the program path to the host's
// start-up, which runs the main window until it is closed.

#include "host/command_line.h"
#include "host/host_start.h"

int main(int argc, char **argv) { return host::runHost(argc, argv, host::utf8Arguments(argc, argv)); }
