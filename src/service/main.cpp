#include "platform/platform.h"
#include "service/command_line.h"

// The worker may be in the middle of a run when the service stops: the process
// ends without tearing down what it uses.
int main(int argc, char** argv) { platform::exitProcess(serviceProcessMain(argc, argv)); }
