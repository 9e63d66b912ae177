// What the simulator was asked to do, read from its arguments. Only the three
// shapes the service uses are accepted, each option once, in any order:
//   -l
//   -d <devices> -S <serial> -c <cfg> -e -f -P        (detach)
//   -d <devices> -S <serial> -D <file> -f -P          (download)
#pragma once

#include <string>
#include <vector>

namespace sim {

enum class Command { List, Detach, Download, Invalid };

struct Request {
    Command command = Command::Invalid;
    std::wstring devices;  // -d
    std::wstring serial;   // -S
    std::wstring cfg;      // -c, as written
    std::wstring file;     // -D
    std::wstring problem;  // why the request is Invalid
};

// arguments[0] is the program itself.
Request parseRequest(const std::vector<std::wstring>& arguments);

}  // namespace sim
