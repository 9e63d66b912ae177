/*
 * Turns the simulator's argument vector into a Request in two passes. The first collects each
 * known option with its value, refusing unknown, repeated or value-less options. The second
 * compares the set of options given against the three accepted shapes.
 */
#include "sim_request.h"

#include <map>
#include <set>

namespace sim {

namespace {

// Together these two sets hold every accepted option; the ones in kWithValue consume the next
// argument.
const std::set<std::wstring> kWithValue = {L"-d", L"-S", L"-c", L"-D"};
const std::set<std::wstring> kFlags = {L"-l", L"-e", L"-f", L"-P"};
const std::set<std::wstring> kDetach = {L"-d", L"-S", L"-c", L"-e", L"-f", L"-P"};
const std::set<std::wstring> kDownload = {L"-d", L"-S", L"-D", L"-f", L"-P"};

Request invalid(const std::wstring& problem) {
    Request request;
    request.problem = problem;
    return request;
}

}  // namespace

Request parseRequest(const std::vector<std::wstring>& arguments) {
    std::map<std::wstring, std::wstring> given;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& option = arguments[i];
        bool takesValue = kWithValue.count(option) != 0;
        if (!takesValue && kFlags.count(option) == 0) return invalid(L"unknown argument '" + option + L"'");
        if (given.count(option) != 0) return invalid(L"option " + option + L" given twice");
        if (takesValue && i + 1 == arguments.size()) return invalid(L"option " + option + L" needs a value");
        // The value is taken as it stands, so "-d -S" records "-S" as the devices value.
        given[option] = takesValue ? arguments[++i] : std::wstring();
    }

    std::set<std::wstring> options;
    for (const auto& entry : given) options.insert(entry.first);
    Request request;
    // Comparing sets ignores order; an empty argument list matches no shape and is refused.
    if (options == std::set<std::wstring>{L"-l"}) {
        request.command = Command::List;
    } else if (options == kDetach) {
        request.command = Command::Detach;
    } else if (options == kDownload) {
        request.command = Command::Download;
    } else {
        return invalid(L"unexpected combination of options");
    }
    // operator[] yields an empty string for an option the shape lacks, such as the file for a
    // detach.
    request.devices = given[L"-d"];
    request.serial = given[L"-S"];
    request.cfg = given[L"-c"];
    request.file = given[L"-D"];
    return request;
}

}  // namespace sim
