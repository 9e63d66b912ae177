// Runs every benchmark, then prints each figure beside its goal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Keeps each benchmark's CPU time and counters by function name for the goal table printed after
// the runs, while still printing the usual console output.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions in CPU time: other work on a shared
        // machine inflates wall time, and single runs, unevenly.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // Each kept run overwrites the entry for its function name, so the last one kept for a
            // name wins.
            nanoseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
            for (const auto& [name, counter] : run.counters) {
                counters[name] = counter.value;
                // Counters are stored under both the bare and the qualified name; PackageCheck and
                // PackageCheckWithDigest both set read_per_byte, so only the qualified keys keep
                // them apart.
                counters[run.run_name.function_name + "." + name] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> counters;
};

void row(const char* figure, double value, const char* unit, const char* goal, const char* status) {
    std::printf("| %-32s | %10.3f %-4s | %-14s | %-4s |\n", figure, value, unit, goal, status);
}
// Turns a goal test into the status column: "met" or "MISS".
void row(const char* figure, double value, const char* unit, const char* goal, bool met) {
    row(figure, value, unit, goal, met ? "met" : "MISS");
}

// Megabytes (10^6 bytes) a second for `bytes` handled in `nanoseconds`.
double megabytesPerSecond(double bytes, double nanoseconds) { return bytes / nanoseconds * 1e3; }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    auto& ns = collector.nanoseconds;
    // std::map's operator[] inserts 0 for a benchmark that did not run, so a missing floor gives
    // an infinite or NaN ratio, and any comparison with NaN is false, which shows MISS.
    double arrival = ns["ArrivalHandling"] / ns["ArrivalFloor"];
    double flood = ns["ArrivalFloodHandling"] / ns["ArrivalFloodFloor"];
    double parse = ns["ParseListing"] / ns["ParseFloor"];
    double allocations = collector.counters["allocs_per_record"];
    // 4 MiB, 4 194 304 bytes, the package size of the CRC and package-check benchmarks; at 20 ms a
    // pass gives 4194304 / 2e7 * 1e3, about 209.7 MB/s.
    const double packageBytes = 4u << 20;
    double crc = megabytesPerSecond(packageBytes, ns["PackageCrc"]);
    double plainRead = megabytesPerSecond(packageBytes, ns["MemoryReadFloor"]);
    double check = megabytesPerSecond(packageBytes, ns["PackageCheck"]);
    double checkDigest = megabytesPerSecond(packageBytes, ns["PackageCheckWithDigest"]);
    double readPerByte = collector.counters["PackageCheck.read_per_byte"];
    double readPerByteDigest = collector.counters["PackageCheckWithDigest.read_per_byte"];
    std::printf("\n| %-32s | %-15s | %-14s | %-4s |\n", "figure", "value", "goal", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(17, '-').c_str(),
                std::string(16, '-').c_str(), std::string(6, '-').c_str());
    row("arrival handling / floor", arrival, "x", "<= 1.5 x", arrival <= 1.5);
    row("64 devices arriving / floor", flood, "x", "(worst case)", "");
    row("parseToolOutput 10k lines / floor", parse, "x", "<= 3 x", parse <= 3.0);
    row("reportEvent heap allocations", allocations, "/rec", "0", allocations == 0.0);
    row("DFU CRC of a 4 MiB package", crc, "MB/s", ">= 200 MB/s", crc >= 200.0);
    row("plain read of the same 4 MiB", plainRead, "MB/s", "(the floor)", "");
    row("package check, no digest list", check, "MB/s", ">= 200 MB/s", check >= 200.0);
    row("package check with a digest list", checkDigest, "MB/s", ">= 200 MB/s", checkDigest >= 200.0);
    // Every byte read once (the suffix's last 12 read twice: 3 per million).
    row("bytes read / byte, no digest", readPerByte, "x", "one read", readPerByte > 0 && readPerByte < 1.0001);
    // The digest must be computed in the same read, so its bytes read per byte must equal the
    // plain check's.
    row("bytes read / byte, with digest", readPerByteDigest, "x", "one read",
        readPerByteDigest > 0 && readPerByteDigest < 1.0001 &&
            std::fabs(readPerByteDigest - readPerByte) < 1e-9);
    // The exit status is 0 whatever the status column shows.
    return 0;
}
