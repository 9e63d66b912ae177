// GoogleTest's XML results as the lab runner reads them: outcomes, messages
// without their location, entities, tests that did not run, and files cut
// short or malformed, which must never read as passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results_xml.h"

namespace {

using lab::Outcome;
using lab::TestResult;

// As GoogleTest 1.12 writes it, with a test filtered out and a message that
// holds every entity it writes.
const std::string kResults = R"(<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="4" failures="1" disabled="0" errors="0" time="0.003" timestamp="2024-01-01T00:00:00" name="AllTests">
  <testsuite name="Probe" tests="4" failures="1" disabled="0" skipped="1" errors="0" time="0.003">
    <testcase name="Passes" file="p.cpp" line="18" status="run" result="completed" time="0.002" classname="Probe" />
    <testcase name="Fails" file="p.cpp" line="22" status="run" result="completed" time="0" classname="Probe">
      <failure message="p.cpp:22&#x0A;Expected equality of these values:&#x0A;  1&#x0A;  2&#x0A;the probe&apos;s failure" type=""><![CDATA[p.cpp:22
Expected <equality> & </failure> of these values]]></failure>
    </testcase>
    <testcase name="Skips" file="p.cpp" line="20" status="run" result="skipped" time="0" classname="Probe">
      <skipped message="p.cpp:20&#x0A;Windows only: &quot;a&quot; &lt;b&gt; &amp; caf&#xE9; &#65;"><![CDATA[p.cpp:20
Windows only]]></skipped>
    </testcase>
    <testcase name="Later" file="p.cpp" line="30" status="notrun" result="suppressed" time="0" classname="Probe" />
  </testsuite>
  <testsuite name="Other/Param" tests="1" failures="0" disabled="0" skipped="0" errors="0" time="0">
    <testcase name="Case/0" value_param="1" file="q.cpp" line="3" status="run" result="completed" time="0" classname="Other/Param" />
  </testsuite>
</testsuites>
)";

// Only four of the five testcases ran, since "Later" has status="notrun", and the results follow
// document order across both suites. Each message comes from the message attribute, not the CDATA
// body, with its first "file:line" line removed.
TEST(ResultsXml, ReadsEachTestThatRanWithItsOutcomeAndMessage) {
    std::vector<TestResult> results;
    std::string error;
    ASSERT_TRUE(lab::readResultsXml(kResults, results, error)) << error;
    ASSERT_EQ(results.size(), 4u);
    const struct {
        const char* suite;
        const char* name;
        Outcome outcome;
        const char* message;
    } expected[] = {
        {"Probe", "Passes", Outcome::Passed, ""},
        {"Probe", "Fails", Outcome::Failed,
         "Expected equality of these values:\n  1\n  2\nthe probe's failure"},
        {"Probe", "Skips", Outcome::Skipped, "Windows only: \"a\" <b> & caf\xC3\xA9 A"},
        {"Other/Param", "Case/0", Outcome::Passed, ""},
    };
    // The ASSERT above fixed the size at four, so indexing expected[] by i stays in range;
    // SCOPED_TRACE names the failing entry.
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].suite, expected[i].suite);
        EXPECT_EQ(results[i].name, expected[i].name);
        EXPECT_EQ(results[i].outcome, expected[i].outcome);
        EXPECT_EQ(results[i].message, expected[i].message);
    }
}

// A program that died while writing leaves a file cut short: wherever it is
// cut, it is no results file.
TEST(ResultsXml, AFileCutAnywhereIsRefused) {
    // 13 is the length of "</testsuites>", so whole ends right after it. The loop tries every
    // shorter prefix, from the empty text up to one character short.
    std::string whole = kResults.substr(0, kResults.rfind("</testsuites>") + 13);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        std::vector<TestResult> results;
        std::string error;
        // ASSERT stops at the first prefix accepted rather than reporting every longer one.
        ASSERT_FALSE(lab::readResultsXml(whole.substr(0, length), results, error)) << "cut at " << length;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ResultsXml, MalformedFilesAreRefusedWithTheReason) {
    const struct {
        const char* name;
        std::string xml;
        const char* error;
    } cases[] = {
        {"a closing tag of another element", "<testsuites><testsuite></testsuites>",
         "</testsuites> closes <testsuite>"},
        {"an unknown entity", "<testsuites><testcase name=\"a&nbsp;\"/></testsuites>",
         "an unknown entity in name"},
        {"an unquoted attribute", "<testsuites><testcase name=a/></testsuites>", "an unquoted attribute"},
        {"a CDATA section left open", "<testsuites><![CDATA[x</testsuites>", "no ]]>"},
        {"no whole file", "<testsuite></testsuite>", "the results end before </testsuites>"},
        {"an empty file", "", "the results end before </testsuites>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestResult> results;
        std::string error;
        EXPECT_FALSE(lab::readResultsXml(c.xml, results, error));
        // rfind(..., 0) == 0 checks that the error starts with the expected text, so the reader
        // may add detail after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// A test that failed shows its first failure, even after a skip; a test
// that skipped shows its reason.
TEST(ResultsXml, AFailureOutweighsASkipAndTheFirstMessageIsKept) {
    // "Twice" keeps its first failure, "SkipThenFail" is failed despite its earlier skip, and
    // "NoReason" has nothing after its "f:5" line.
    const std::string xml =
        "<testsuites><testsuite name=\"S\">"
        "<testcase name=\"Twice\" status=\"run\" result=\"completed\" classname=\"S\">"
        "<failure message=\"f:1&#x0A;first\"/><failure message=\"f:2&#x0A;second\"/></testcase>"
        "<testcase name=\"SkipThenFail\" status=\"run\" result=\"completed\" classname=\"S\">"
        "<skipped message=\"f:3&#x0A;why\"/><failure message=\"f:4&#x0A;failed\"/></testcase>"
        "<testcase name=\"NoReason\" status=\"run\" result=\"skipped\" classname=\"S\">"
        "<skipped message=\"f:5&#x0A;\"/></testcase>"
        "</testsuite></testsuites>";
    std::vector<TestResult> results;
    std::string error;
    ASSERT_TRUE(lab::readResultsXml(xml, results, error)) << error;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, Outcome::Failed);
    EXPECT_EQ(results[0].message, "first");
    EXPECT_EQ(results[1].outcome, Outcome::Failed);
    EXPECT_EQ(results[1].message, "failed");
    EXPECT_EQ(results[2].outcome, Outcome::Skipped);
    // "f:5&#x0A;" with its location line removed leaves an empty message.
    EXPECT_EQ(results[2].message, "");
}

}  // namespace
