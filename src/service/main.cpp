/*
 * Passes the command line whole to runServiceProcess; main then returns 0.
 */
#include "service/command_line.h"

int main(int argc, char** argv) { runServiceProcess(argc, argv); }
