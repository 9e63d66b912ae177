/*
 * Builds the runner's text table from the ProgramRuns. rowsOf folds the results into one row for
 * each suite of each program, in the order the suites first appear. formatReport sizes the columns
 * to the longest names, sums the totals, and appends the skip and failure sections, with messages
 * cut short by writeMessage. allPassed decides both the last line here and the runner's exit code.
 */
#include "report.h"

#include <algorithm>
#include <sstream>

namespace lab {

namespace {

struct Row {
    std::string program;
    std::string suite;
    int passed = 0, failed = 0, skipped = 0;
};

std::vector<Row> rowsOf(const std::vector<ProgramRun>& runs) {
    std::vector<Row> rows;
    for (const ProgramRun& run : runs) {
        std::size_t first = rows.size();
        for (const TestResult& result : run.results) {
            // Searches only the rows added for this program, so two programs with a suite of the
            // same name keep separate rows.
            auto row = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(),
                                    [&](const Row& r) { return r.suite == result.suite; });
            // A suite's row goes where its first result appears. Later results of that suite add
            // to it even when other suites came in between, as Files.Search after PathSecurity
            // does in the report test.
            if (row == rows.end()) row = rows.insert(rows.end(), Row{run.name, result.suite});
            // Each comparison adds 1 when it matches and 0 otherwise.
            row->passed += result.outcome == Outcome::Passed;
            row->failed += result.outcome == Outcome::Failed;
            row->skipped += result.outcome == Outcome::Skipped;
        }
        // A program whose tests could not be listed counts as one failure, in a row of its own
        // after its suites.
        if (!run.listProblem.empty()) rows.push_back(Row{run.name, "(the program)", 0, 1, 0});
    }
    return rows;
}

std::string padded(const std::string& text, std::size_t width) {
    // Text at or over the width is returned whole rather than cut.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string rightAligned(int number, std::size_t width) {
    std::string text = std::to_string(number);
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The first lines of a message, indented under the test they belong to.
void writeMessage(std::ostream& out, const std::string& message, std::size_t maxLines) {
    // An empty message still gets a line, so a skip without a reason shows "(no reason given)".
    std::istringstream lines(message.empty() ? "(no reason given)" : message);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first line past the limit is replaced by "..." and nothing more is written. A
        // seven-line message with a limit of 6 prints six lines and then "...".
        if (++count > maxLines) {
            out << "    ...\n";
            return;
        }
        out << "    " << line << "\n";
    }
}

}  // namespace

bool allPassed(const std::vector<ProgramRun>& runs) {
    for (const ProgramRun& run : runs) {
        if (!run.listProblem.empty()) return false;
        for (const TestResult& result : run.results) {
            if (result.outcome == Outcome::Failed) return false;
        }
    }
    return true;
}

std::string formatReport(const std::vector<ProgramRun>& runs) {
    std::vector<Row> rows = rowsOf(runs);
    Row total{"total", ""};
    // The minimum widths are those of the headers "program" and "suite".
    std::size_t programWidth = 7, suiteWidth = 5;
    for (const Row& row : rows) {
        programWidth = std::max(programWidth, row.program.size());
        suiteWidth = std::max(suiteWidth, row.suite.size());
        total.passed += row.passed;
        total.failed += row.failed;
        total.skipped += row.skipped;
    }
    std::ostringstream out;
    auto writeRow = [&](const Row& row) {
        out << padded(row.program, programWidth) << "  " << padded(row.suite, suiteWidth) << "  "
            << rightAligned(row.passed, 6) << "  " << rightAligned(row.failed, 6) << "  "
            << rightAligned(row.skipped, 7) << "\n";
    };
    out << padded("program", programWidth) << "  " << padded("suite", suiteWidth)
        << "  passed  failed  skipped\n";
    for (const Row& row : rows) writeRow(row);
    out << std::string(programWidth + suiteWidth + 29, '-') << "\n";
    writeRow(total);

    // Each section appears only when the totals have something to list.
    if (total.skipped > 0) {
        out << "\nSkipped, each with its reason:\n";
        for (const ProgramRun& run : runs) {
            for (const TestResult& result : run.results) {
                if (result.outcome != Outcome::Skipped) continue;
                out << "  " << run.name << "  " << result.suite << "." << result.name << "\n";
                writeMessage(out, result.message, 4);
            }
        }
    }
    if (total.failed > 0) {
        out << "\nFailed:\n";
        for (const ProgramRun& run : runs) {
            // A listing problem is printed among the failures, matching its count of one failure
            // in the table.
            if (!run.listProblem.empty())
                out << "  " << run.name << "  the program " << run.listProblem << "\n";
            for (const TestResult& result : run.results) {
                if (result.outcome != Outcome::Failed) continue;
                out << "  " << run.name << "  " << result.suite << "." << result.name << "\n";
                writeMessage(out, result.message, 6);
            }
        }
    }
    // PASSED or FAILED follows allPassed, which agrees with total.failed, since a listing problem
    // also adds a failed row.
    out << "\n"
        << (allPassed(runs) ? "PASSED: " : "FAILED: ") << total.passed << " passed, " << total.failed
        << " failed, " << total.skipped << " skipped, in " << runs.size() << " programs\n";
    return out.str();
}

}  // namespace lab
