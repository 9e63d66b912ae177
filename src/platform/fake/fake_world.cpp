/*
 * Backs the fake platform with one function-local World that tests seed and inspect. Fake calls
 * that can fail ask shouldFail first, which logs the call and then uses up either a numbered
 * failure or the front of that call's queue of scripted failures. advance moves the clock and
 * shortens every remaining run. addProcess may push the clock forward so that no start lies before
 * zero. Path helpers find folders, match wildcard names without regard to case and decide which
 * spellings name one file.
 */
#include "platform/fake/fake_world.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr uint32_t kFileAllAccess = 0x1F01FF;
constexpr uint32_t kReadAndExecute = 0x1200A9;

// The folder holding `path`; a drive's root keeps its backslash. Empty at the root.
std::wstring folderOf(const std::wstring& path) {
    std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || slash + 1 == path.size()) return {};
    // Keeping the backslash at index 2 makes a drive root its own folder: "C:\Svc\svc.exe" gives
    // "C:\Svc", that gives "C:\", and "C:\" gives empty because its only backslash is last.
    return path.substr(0, slash == 2 ? slash + 1 : slash);
}

bool isAncestorOf(const std::wstring& folder, std::wstring path) {
    // Only folders strictly above `path` count, and the climb ends once folderOf gives empty.
    while (!(path = folderOf(path)).empty()) {
        if (path == folder) return true;
    }
    return false;
}

wchar_t folded(wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); }

// `name` against a pattern of * (any run) and ? (any one character), without
// regard to case.
bool matches(const std::wstring& name, const std::wstring& pattern) {
    // `star` holds the last * seen and `resume` the name position it covers up to; on a mismatch
    // the star swallows one more character and matching restarts after it. For "a.txt" against
    // "*.TXT" the star first covers nothing, 'a' fails against '.', then it covers "a" and the
    // rest matches.
    std::size_t n = 0, p = 0, star = std::wstring::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || folded(pattern[p]) == folded(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

}  // namespace

namespace fake {

World& world() {
    static World instance;  // built on first use, also during static initialisation
    return instance;
}

void World::failOnce(Call call, uint32_t error, int skip) {
    pendingFailures[call].push_back(PendingFailure{skip, error});
}

bool World::shouldFail(Call call, uint32_t& error) {
    if (keepLog) calls.push_back(call);
    if (beforeCall) beforeCall(call);
    // `callCount` grows for every call, logged or not, so failCallNumber indices line up with
    // `calls`. A numbered failure takes precedence, leaves the queued ones untouched and uses the
    // same error that failOnce defaults to.
    if (callCount++ == failAtIndex) {
        error = 5;
        return true;
    }
    auto pending = pendingFailures.find(call);
    if (pending == pendingFailures.end() || pending->second.empty()) return false;
    PendingFailure& next = pending->second.front();
    // Only the front entry counts down its skips: failOnce(Call::ReadFile, 6, 2) lets two ReadFile
    // calls pass, then fails the third with 6 and drops the entry.
    if (next.skip > 0) {
        --next.skip;
        return false;
    }
    error = next.error;
    pending->second.pop_front();
    return true;
}

std::size_t World::openHandles() const {
    std::size_t count = openFiles.size() + searches.size() + serviceHandles.size() + processHandles.size();
    for (const Pipe& pipe : pipes) count += pipe.readOpen + pipe.writeOpen;
    return count;
}

std::vector<std::wstring> World::recordTexts() const {
    std::vector<std::wstring> texts;
    for (const Record& record : records) texts.push_back(record.text);
    return texts;
}

void World::addFile(const std::wstring& path, uint64_t created, bool readOnly) {
    File file;
    file.created = created;
    file.readOnly = readOnly;
    // Assigning replaces any earlier entry at that path, clearing fields a test set before, such
    // as shortName or heldForWriting.
    files[path] = file;
}

void World::addPackage(const std::wstring& path, uint64_t created, std::string content) {
    File file;
    file.created = created;
    file.content = std::move(content);
    files[path] = file;
}

void World::addDirectory(const std::wstring& path) {
    File directory;
    directory.directory = true;
    files[path] = directory;
}

uint32_t World::addProcess(const std::wstring& imagePath, uint64_t startedAgoMs, uint32_t runsForMs) {
    // Started on the wall clock as it reads now.
    const int64_t wallNow = static_cast<int64_t>(clockMs) + wallStepMs;
    // If the start would fall before wall-clock zero, the monotonic clock moves forward by the
    // shortfall: with both clocks at 0, startedAgoMs 5000 moves clockMs to 5000 and the start to
    // 0.
    if (wallNow < static_cast<int64_t>(startedAgoMs)) clockMs += startedAgoMs - wallNow;
    uint32_t id = static_cast<uint32_t>(4000 + processes.size() * 4);
    Process process;
    process.id = id;
    process.imagePath = imagePath;
    process.startedAtMs = static_cast<uint64_t>(static_cast<int64_t>(clockMs) + wallStepMs) - startedAgoMs;
    process.runsForMs = runsForMs;
    processes.push_back(process);
    return id;
}

void World::reset() {
    std::map<std::wstring, uintptr_t> sources = sourceHandles;
    std::vector<std::wstring> registered = registeredSources;
    // Rebuilding in place returns every member to its default initialiser, including the clock,
    // the counters, the queued failures and the lock.
    this->~World();
    new (this) World();
    // Sources are registered once per process, during static initialisation.
    sourceHandles = sources;
    registeredSources = registered;
}

// SYSTEM and Administrators may do anything, Users read and run; and `sid`,
// when given, may do anything too.
platform::Dacl adminsOnlyDaclPlus(const wchar_t* sid) {
    platform::Dacl dacl;
    dacl.entries.push_back({0, false, kFileAllAccess, L"S-1-5-18", {}});
    dacl.entries.push_back({0, false, kFileAllAccess, L"S-1-5-32-544", {}});
    dacl.entries.push_back({0, false, kReadAndExecute, L"S-1-5-32-545", {}});
    if (sid != nullptr) dacl.entries.push_back({0, false, kFileAllAccess, sid, {}});
    return dacl;
}

void World::setWritableBy(const std::wstring& path, const wchar_t* sid) {
    dacls[path] = adminsOnlyDaclPlus(sid);
}

bool World::exists(const std::wstring& path) const {
    // Paths are compared exactly, so a spelling that differs only in case does not exist here. A
    // folder exists when it lies above the executable or above any file. An entry in `dacls` alone
    // also makes a path exist.
    if (files.count(path) != 0 || path == modulePath || isAncestorOf(path, modulePath)) return true;
    for (const auto& entry : files) {
        if (isAncestorOf(path, entry.first)) return true;
    }
    return dacls.count(path) != 0;
}

void World::advance(uint64_t ms) {
    clockMs += ms;
    // Clamping to 32 bits and subtracting the smaller value stops each remaining run at zero
    // instead of wrapping: with 300 ms left, advance(500) leaves 0.
    uint32_t spent = static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
    toolRunsForMs -= std::min(toolRunsForMs, spent);
    for (Process& process : processes) process.runsForMs -= std::min(process.runsForMs, spent);
}

World::Pipe* World::pipeOf(void* handle) {
    auto found = pipeEnds.find(asId(handle));
    return found == pipeEnds.end() ? nullptr : found->second;
}

std::vector<platform::FindData> World::filesMatching(const std::wstring& pattern) const {
    std::size_t slash = pattern.rfind(L'\\');
    // Without a backslash, `slash + 1` wraps to 0, so the folder is empty and only paths with no
    // backslash at all can match.
    std::wstring dir = pattern.substr(0, slash + 1), namePattern = pattern.substr(slash + 1);
    std::vector<platform::FindData> found;
    for (const auto& [path, file] : files) {
        // The folder prefix is compared with exact case and only the name part without regard to
        // case; results come in the map's sorted path order.
        if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) continue;
        std::wstring name = path.substr(dir.size());
        if (name.find(L'\\') != std::wstring::npos) continue;
        if (matches(name, namePattern) || (!file.shortName.empty() && matches(file.shortName, namePattern))) {
            found.push_back(platform::FindData{name, file.directory});
        }
    }
    return found;
}

bool isRunning(const Process& process) { return !process.ended && process.runsForMs > 0; }

namespace {

std::wstring foldedText(std::wstring text) {
    for (wchar_t& c : text) c = folded(c);
    return text;
}

std::wstring fileNameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

// The file a path names, as one of its spellings.
std::wstring fileOf(const std::wstring& path) {
    // Only one step of `sameFiles` is followed and both results are folded, so two paths match
    // when they differ only in case or map to the same file.
    for (const auto& [spelling, file] : world().sameFiles) {
        if (foldedText(spelling) == foldedText(path)) return foldedText(file);
    }
    return foldedText(path);
}

}  // namespace

bool runsImage(const Process& process, const std::wstring& path) {
    // The cheap file-name comparison runs first; after it, a process whose image cannot be
    // identified counts on its name alone.
    if (foldedText(fileNameOf(process.imagePath)) != foldedText(fileNameOf(path))) return false;
    return process.imageUnknown || fileOf(process.imagePath) == fileOf(path);
}

bool countsAsTool(const Process& process, const std::wstring& path) {
    // The account must equal kOwnAccount exactly, so a process whose account cannot be read never
    // counts.
    return process.account == kOwnAccount && runsImage(process, path);
}

}  // namespace fake
