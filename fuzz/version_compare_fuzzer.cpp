// Version texts through parseVersion and isVersionLower.
//
// Input: up to three version texts separated by line feeds (the last one may
// hold further line feeds). Each component is checked against the C library's
// reading of it, and the order against a lexicographic comparison of the lists.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "packages/version.h"

namespace {

// Independent reading of one version: split at '.' and '-', each component as
// strtoll reads it in base 10, cut to 0..2147483647.
std::vector<int32_t> expectedComponents(const std::string& text) {
    std::vector<int32_t> components;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of(".-", begin);
        if (end == std::string::npos) end = text.size();
        const std::string component = text.substr(begin, end - begin);
        const long long value = std::strtoll(component.c_str(), nullptr, 10);
        components.push_back(static_cast<int32_t>(std::min<long long>(value, INT32_MAX)));
        begin = end + 1;
    }
    return components;
}

std::vector<std::string> splitTexts(const uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> texts;
    std::size_t begin = 0;
    while (texts.size() < 2) {
        const std::size_t end = input.find('\n', begin);
        if (end == std::string::npos) break;
        texts.push_back(input.substr(begin, end - begin));
        begin = end + 1;
    }
    texts.push_back(input.substr(begin));
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::quietWorld();
    const std::vector<std::string> narrow = splitTexts(data, size);
    const std::size_t count = narrow.size();
    std::vector<std::wstring> texts;
    std::vector<std::vector<int32_t>> components;
    for (const std::string& text : narrow) {
        texts.push_back(platform::ansiToWide(text.data(), text.size()));
        components.push_back(parseVersion(texts.back()));
        fuzz::check(components.back() == expectedComponents(text), "components differ from strtoll's reading");
    }
    bool lower[3][3];
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            lower[i][j] = isVersionLower(texts[i], texts[j]);
            fuzz::check(lower[i][j] == (components[i] < components[j]),
                        "order differs from comparing the component lists");
        }
        fuzz::check(!lower[i][i], "version lower than itself");
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            fuzz::check(!(lower[i][j] && lower[j][i]), "each version lower than the other");
            for (std::size_t k = 0; k < count; ++k) {
                if (lower[i][j] && lower[j][k]) fuzz::check(lower[i][k], "order is not transitive");
            }
        }
    }
    return 0;
}
