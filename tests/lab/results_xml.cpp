/*
 * Reads GoogleTest's XML report into one TestResult for each test that ran. Scanner walks the text
 * tag by tag, skipping declarations, comments and CDATA. It splits each tag into a name,
 * attributes with their entities decoded, and closing or self-closing flags. readResultsXml keeps
 * a stack of open tags to check nesting, remembers the current testsuite's name, and turns failure
 * and skipped tags inside a test case that ran into its outcome and message. Text between tags is
 * never read, and a report that does not close its outer testsuites is refused as cut short.
 */
#include "results_xml.h"

#include <cstdint>
#include <cstdlib>
#include <map>

namespace lab {

namespace {

struct Tag {
    std::string name;
    std::map<std::string, std::string> attributes;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name ... />
};

// Encodes one code point as one to four UTF-8 bytes. For example, 0xE9 is below 0x800, so it
// becomes 0xC3 0xA9: 0xC0|3, then 0x80|0x29.
void appendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The entities GoogleTest writes: the five named ones and numeric ones.
bool decodeEntities(const std::string& raw, std::string& out) {
    static const std::map<std::string, char> kNamed = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        // An "&" with no ";" after it, an unknown name or a bad number makes the whole value fail.
        std::size_t end = raw.find(';', i);
        if (end == std::string::npos) return false;
        std::string entity = raw.substr(i + 1, end - i - 1);
        if (auto named = kNamed.find(entity); named != kNamed.end()) {
            out += named->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            // "&#233;" is read as decimal and "&#xE9;" as hex; both give 233.
            bool hex = entity[1] == 'x' || entity[1] == 'X';
            std::string digits = entity.substr(hex ? 2 : 1);
            char* stop = nullptr;
            unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            // stop must reach the end of the digits, so "&#12a;" fails, as do "&#x;" and values
            // above 0x10FFFF.
            if (digits.empty() || *stop != '\0' || code > 0x10FFFF) return false;
            appendUtf8(static_cast<uint32_t>(code), out);
        } else {
            return false;
        }
        // Moves to the ";", and the loop's ++i steps past it.
        i = end;
    }
    return true;
}

// The tags of the text in order; declarations, comments and character data
// (CDATA included) are passed over.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    // False at the end of the text or on an error (then error() says which).
    bool next(Tag& tag) {
        for (;;) {
            // Anything before the next "<" is text and is passed over.
            at_ = text_.find('<', at_);
            if (at_ == std::string::npos) return false;
            if (skip("<?", "?>") || skip("<!--", "-->") || skip("<![CDATA[", "]]>")) {
                // When the closing mark is missing, skip sets error_ and still returns true, so
                // the error must be checked here before scanning goes on.
                if (!error_.empty()) return false;
                continue;
            }
            return readTag(tag);
        }
    }
    const std::string& error() const { return error_; }

private:
    bool skip(const char* opening, const char* closing) {
        // The opening mark must start at the current "<"; the closing mark is searched for from
        // the same place.
        if (text_.compare(at_, std::char_traits<char>::length(opening), opening) != 0) return false;
        std::size_t end = text_.find(closing, at_);
        if (end == std::string::npos) {
            error_ = std::string("no ") + closing + " after offset " + std::to_string(at_);
            return true;
        }
        at_ = end + std::char_traits<char>::length(closing);
        return true;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool readTag(Tag& tag) {
        std::size_t end = text_.find('>', at_);
        if (end == std::string::npos) return fail("a tag cut short");
        std::string body = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        // Reset, so no attribute of the previous tag carries over into this one.
        tag = Tag{};
        if (!body.empty() && body[0] == '/') {
            tag.closing = true;
            body.erase(0, 1);
        }
        // A tag such as "<testcase ... />" is marked self-closing, and its slash is dropped before
        // the name and attributes are read.
        if (!body.empty() && body.back() == '/') {
            tag.selfClosing = true;
            body.pop_back();
        }
        std::size_t i = 0;
        while (i < body.size() && !isSpace(body[i])) tag.name += body[i++];
        if (tag.name.empty()) return fail("a tag without a name");
        for (;;) {
            while (i < body.size() && isSpace(body[i])) ++i;
            if (i == body.size()) return true;
            // Each attribute is a name, "=", then a value in either kind of quote, ending at the
            // next matching quote.
            std::size_t equals = body.find('=', i);
            if (equals == std::string::npos || equals + 1 >= body.size())
                return fail("an attribute without a value");
            std::string name = body.substr(i, equals - i);
            char quote = body[equals + 1];
            std::size_t close = body.find(quote, equals + 2);
            if ((quote != '"' && quote != '\'') || close == std::string::npos)
                return fail("an unquoted attribute");
            // A repeated attribute overwrites the earlier value, since decodeEntities clears its
            // output first.
            if (!decodeEntities(body.substr(equals + 2, close - equals - 2), tag.attributes[name]))
                return fail("an unknown entity in " + name);
            i = close + 1;
        }
    }

    bool fail(const std::string& what) {
        // For an error inside a tag's attributes, at_ is already past that tag's ">".
        error_ = what + " before offset " + std::to_string(at_);
        return false;
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::string error_;
};

// GoogleTest's message: "file:line", a line break, then the text.
std::string withoutLocation(const std::string& message) {
    // "a.cc:12\nExpected: 1" becomes "Expected: 1". A message with no line break is kept whole,
    // and trailing line ends are dropped.
    std::size_t lineBreak = message.find('\n');
    std::string text = lineBreak == std::string::npos ? message : message.substr(lineBreak + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A missing attribute reads as empty.
std::string attribute(const Tag& tag, const std::string& name) {
    auto found = tag.attributes.find(name);
    return found == tag.attributes.end() ? std::string() : found->second;
}

}  // namespace

bool readResultsXml(const std::string& xml, std::vector<TestResult>& results, std::string& error) {
    results.clear();
    Scanner scanner(xml);
    // The names of the tags not yet closed, innermost last.
    std::vector<std::string> open;
    std::string suite;
    bool closedWhole = false;
    bool inRunTest = false;  // inside a <testcase> of a test that ran
    Tag tag;
    while (scanner.next(tag)) {
        if (tag.closing) {
            // A closing tag must match the innermost open tag, so a "</testcase>" while a
            // <failure> is still open is refused.
            if (open.empty() || open.back() != tag.name) {
                error = "</" + tag.name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
                return false;
            }
            open.pop_back();
            if (tag.name == "testcase") inRunTest = false;
            // Only the close of the outermost testsuites marks the report as whole.
            if (tag.name == "testsuites" && open.empty()) closedWhole = true;
            continue;
        }
        // Kept for test cases that have no classname.
        if (tag.name == "testsuite") suite = attribute(tag, "name");
        if (tag.name == "testcase") {
            // A test that did not run (status "notrun") or was suppressed is left out, as are any
            // failure and skipped tags inside it.
            inRunTest = attribute(tag, "status") != "notrun" && attribute(tag, "result") != "suppressed";
            if (inRunTest) {
                std::string classname = attribute(tag, "classname");
                TestResult result;
                result.suite = classname.empty() ? suite : classname;
                result.name = attribute(tag, "name");
                // A "skipped" result attribute makes the test Skipped even without a skipped child
                // tag; otherwise it keeps TestResult's default outcome.
                if (attribute(tag, "result") == "skipped") result.outcome = Outcome::Skipped;
                results.push_back(result);
            }
            // A self-closing testcase has no children, so no later tag is credited to it.
            if (tag.selfClosing) inRunTest = false;
        }
        bool failure = tag.name == "failure", skip = tag.name == "skipped";
        // Once a test has failed, later failure and skipped tags leave it as it is.
        if (inRunTest && (failure || skip) && results.back().outcome != Outcome::Failed) {
            TestResult& result = results.back();
            // The first failure is the one to show; a failure outweighs a skip.
            if (failure || result.message.empty()) result.message = withoutLocation(attribute(tag, "message"));
            result.outcome = failure ? Outcome::Failed : Outcome::Skipped;
        }
        // Self-closing tags are never pushed, so no closing tag is expected for them.
        if (!tag.selfClosing) open.push_back(tag.name);
    }
    // next() returns false both at the end and on an error; the error text tells the two apart.
    if (!scanner.error().empty()) {
        error = scanner.error();
        return false;
    }
    if (!closedWhole) {
        error = "the results end before </testsuites>";
        return false;
    }
    return true;
}

}  // namespace lab
