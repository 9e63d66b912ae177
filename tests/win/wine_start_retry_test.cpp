// The tests' retry of starts that Wine fails with 1359: made once, said, and
// for that failure only.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system_skips.h"
#include "win_test_support.h"

namespace {

// Tests the helpers that make Wine's occasional failed starts (error 1359) tolerable.
// startOnceMoreOnWineFailure must retry a start once, and only after a 1359.
// rerunOnWineStartRecord must rerun a scenario only when its output records the product's
// CreateProcess failure with exactly that code. passOnStartRetries must forward nothing but retry
// lines. StandardErrorCapture points the process's standard error handle at a pipe around each
// call, so each case can check that exactly one retry line was said.
const char kWineFailsStarts[] =
    "only Wine fails a start with 1359 now and then, and only there is it made once more";

// What the code under test wrote on standard error, caught through a pipe.
class StandardErrorCapture {
public:
    // The current standard error handle is saved before it is replaced. If CreatePipe fails,
    // standard error is left alone and readEnd_ stays empty, so text() returns "". The 64 KiB
    // buffer holds what is written until text() reads it.
    StandardErrorCapture() : saved_(GetStdHandle(STD_ERROR_HANDLE)) {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16)) {
            readEnd_.reset(readEnd);
            writeEnd_.reset(writeEnd);
            SetStdHandle(STD_ERROR_HANDLE, writeEnd);
        }
    }
    ~StandardErrorCapture() { SetStdHandle(STD_ERROR_HANDLE, saved_); }

    // The handle is restored and the write end closed before reading. Once no write end is open,
    // ReadFile fails or reads zero bytes at the end of the data, which ends the loop instead of
    // waiting for more.
    std::string text() {
        SetStdHandle(STD_ERROR_HANDLE, saved_);
        writeEnd_.reset();
        std::string out;
        char chunk[4096];
        DWORD count = 0;
        while (readEnd_ && ReadFile(readEnd_.get(), chunk, sizeof chunk, &count, nullptr) && count > 0) {
            out.append(chunk, count);
        }
        return out;
    }

private:
    HANDLE saved_;
    platform::UniqueHandle readEnd_;
    platform::UniqueHandle writeEnd_;
};

TEST(WineStartRetry, OnlyA1359IsStartedOnceMore) {
    WINTEST_WINE_ONLY(kWineFailsStarts);
    const struct {
        const char* name;
        std::vector<DWORD> attempts;  // what each attempt returns
        DWORD result;
        std::size_t made;
    } cases[] = {
        {"started at once", {0, 0}, 0, 1},
        {"1359, then started", {ERROR_INTERNAL_ERROR, 0}, 0, 2},
        {"1359 twice stands", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR}, ERROR_INTERNAL_ERROR, 2},
        {"another error stands", {ERROR_FILE_NOT_FOUND, 0}, ERROR_FILE_NOT_FOUND, 1},
        {"1359 after another error is not retried twice",
         {ERROR_ACCESS_DENIED, ERROR_INTERNAL_ERROR},
         ERROR_ACCESS_DENIED,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t made = 0;
        StandardErrorCapture said;
        // The lambda hands out c.attempts[made++], so made ends as the number of attempts the
        // helper made. For example, {1359, 0} gives made == 2 and result 0.
        DWORD result = wintest::startOnceMoreOnWineFailure("the start", [&] { return c.attempts[made++]; });
        std::string line = said.text();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(made, c.made);
        if (c.made == 2) {
            // rfind(..., 0) tests for a prefix, so the capture must begin with the retry line. It
            // must also name the start and hold exactly one newline.
            EXPECT_EQ(line.rfind(wintest::kWineStartRetryLine, 0), 0u) << line;
            EXPECT_NE(line.find("the start"), std::string::npos) << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        } else {
            EXPECT_EQ(line, "");
        }
    }
}

TEST(WineStartRetry, AScenarioIsRunOnceMoreOnlyWhenItsRecordsHoldTheProductsFailedStart) {
    WINTEST_WINE_ONLY(kWineFailsStarts);
    // A record whose CreateProcess failure carries code 1359. The "13590" case checks that the
    // code is matched whole, not as a prefix.
    const std::string failed = "record=Z48UpgradeProcess|1|24|CreateProcess failed, error code is 1359\n";
    const struct {
        const char* name;
        std::vector<std::string> outputs;
        std::size_t runs;
    } cases[] = {
        {"passed", {"record=x|4|21|enter initDfuDevList\n", failed}, 1},
        {"failed start, then passed", {failed, "result=2\n"}, 2},
        {"failed start twice stands", {failed, failed}, 2},
        {"another start error stands", {"record=x|1|24|CreateProcess failed, error code is 2\n", ""}, 1},
        {"another code that begins alike",
         {"record=x|1|24|CreateProcess failed, error code is 13590\n", ""},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t runs = 0;
        StandardErrorCapture said;
        wintest::Captured result = wintest::rerunOnWineStartRecord("the scenario", [&] {
            wintest::Captured captured;
            captured.output = c.outputs[runs++];
            return captured;
        });
        std::string line = said.text();
        EXPECT_EQ(runs, c.runs);
        // The returned output is the last run's, for example the second output when a failed start
        // was rerun.
        EXPECT_EQ(result.output, c.outputs[c.runs - 1]);
        if (c.runs == 2) {
            EXPECT_EQ(line.rfind(wintest::kWineStartRetryLine, 0), 0u) << line;
        } else {
            EXPECT_EQ(line, "");
        }
    }
}

// A child's retry lines reach the test's own output, and nothing else does.
TEST(WineStartRetry, AChildsRetryLinesArePassedOn) {
    StandardErrorCapture said;
    // Of a pid line, a retry line and a record line, only the retry line, with its newline, may
    // reach standard error.
    wintest::passOnStartRetries(std::string("pid=12\n") + wintest::kWineStartRetryLine + " x\nrecord=y\n");
    EXPECT_EQ(said.text(), std::string(wintest::kWineStartRetryLine) + " x\n");
}

}  // namespace
