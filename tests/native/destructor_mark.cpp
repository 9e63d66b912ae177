// Linked into a program built from the service's own main: a program-wide
// object whose destructor leaves a mark. The service's process must end
// without running it, since the worker may still be using such objects.
#include <cstdio>

namespace {

struct Mark {
    ~Mark() { std::fputs("a program-wide destructor ran at the end of the process\n", stderr); }
} mark;

}  // namespace
