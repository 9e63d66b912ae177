#pragma once

#include "service/layer.h"

// The process entry: no argument runs the service (and, once the dispatcher
// returns, installs it), `install` installs, `uninstall` removes. Returns the
// exit code, 0 or -1.
int serviceProcessMain(int argc, char** argv);

// The whole process: serviceProcessMain, then the end of the process with its
// exit code, without tearing down what the worker may still use.
[[noreturn]] void runServiceProcess(int argc, char** argv);
