// fuzz_support.cpp -- the error-exit catch, the scratch tree with its sentinels and the
// per-input run state of the engine targets.
#include "fuzz_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/driver.h"
#include "extract/open.h"
#include "extract/run_extraction.h"
#include "platform/containers.h"
#include "platform/fault.h"
#include "platform/heap.h"
#include "run/error_state.h"
#include "run/run_state.h"
#include "support/fresh_run.h"
#include "support/test_front_end.h"

#ifdef _WIN32
#include <process.h>
#define VELKOR_GETPID _getpid
#else
#include <unistd.h>
#define VELKOR_GETPID getpid
#endif

namespace fs = std::filesystem;

namespace {

void QuietLine(bool, const char*) {}

// VELKOR_FUZZ_LINES=1 shows the run's lines, for looking into a finding.
void PrintedLine(bool isError, const char* text) {
    std::fprintf(stderr, "%s %s\n", isError ? "error:" : "info: ", text);
}

// Removal that also gets past read-only files and folders the run may have made.
void ForceRemove(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    if (fs::is_directory(status)) {
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            children.push_back(it->path());
        }
        for (const fs::path& child : children) ForceRemove(child);
    }
    fs::remove(path, ec);
}

std::string ReadAll(const fs::path& path) {
    std::string text;
    FILE* f = std::fopen(path.string().c_str(), "rb");
    if (f == nullptr) return "<unreadable>";
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    return text;
}

}  // namespace

bool RunAsTheProgram(void (*body)(void*), void* context) {
    body(context);
    // A stop ends the run where the program's front end would end it; everything the run
    // holds is released by then, which the leak checker sees.
    return !FinishStoppedRun();
}

void ResetRunForInput() {
    HeapRelease(TestDecisions().startText);
    HeapRelease(TestDecisions().licenseText);
    FreshRunRecords();
    ResetErrors();
    ResetTestAnswers();
    InstallTestFrontEnd();
    InstallFatalFaultReport();
    DisarmAllFaults();
    static const bool printLines = std::getenv("VELKOR_FUZZ_LINES") != nullptr;
    gTestAnswers.lineSink = printLines ? PrintedLine : QuietLine;
    // Replace, rename, then yes to all; questions after the list is used up get "no".
    gTestAnswers.replaceReplies = "YRA";
    gTestAnswers.renameTo = "renamed.bin";
    gTestAnswers.typedPassword = "secret";
    // The run adds its include mask each time; one process runs many inputs.
    ClearNames(*gExtractSettings.includeMasks);
    ClearNames(*gExtractSettings.excludeMasks);
    ClearNames(*gExtractSettings.onlyMasks);
}

ScratchTree::ScratchTree(const char* name) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) Finding("no temporary folder", "");
    fs::path root = base / (std::string("velkor-fuzz-") + name + "-" +
                            std::to_string(static_cast<long>(VELKOR_GETPID())));
    ForceRemove(root);
    fs::create_directories(root / "outer" / "side", ec);
    fs::create_directories(root / "outer" / "dest", ec);
    if (ec) Finding("cannot make the scratch tree", root.string());
    root_ = root.string();
    destination_ = (root / "outer" / "dest").string();
    const char text[] = "sentinel";
    WriteFileOrAbort((root / "top.txt").string(), reinterpret_cast<const uint8_t*>(text), 8);
    WriteFileOrAbort((root / "outer" / "near.txt").string(), reinterpret_cast<const uint8_t*>(text),
                     8);
    WriteFileOrAbort((root / "outer" / "side" / "keep.txt").string(),
                     reinterpret_cast<const uint8_t*>(text), 8);
    expected_ = Snapshot();
}

ScratchTree::~ScratchTree() {
    Leave();
    ForceRemove(root_);
}

std::string ScratchTree::Spare(const char* name) const {
    return (fs::path(root_) / (std::string("spare-") + name)).string();
}

void ScratchTree::EnterEmptyDestination() {
    std::error_code ec;
    if (saved_.empty()) saved_ = fs::current_path(ec).string();
    ForceRemove(destination_);
    fs::create_directory(destination_, ec);
    fs::current_path(destination_, ec);
    if (ec) Finding("cannot enter the destination", destination_);
}

void ScratchTree::Leave() {
    if (saved_.empty()) return;
    std::error_code ec;
    fs::current_path(saved_, ec);
    saved_.clear();
}

std::string ScratchTree::Snapshot() const {
    // Paths, kinds and contents of everything but the destination and the spare files, sorted.
    std::vector<std::string> lines;
    std::error_code ec;
    const fs::path dest(destination_);
    fs::recursive_directory_iterator it(root_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p == dest) {
            it.disable_recursion_pending();
            continue;
        }
        if (p.filename().string().rfind("spare-", 0) == 0) continue;
        std::string line = fs::relative(p, root_, ec).generic_string();
        if (it->is_directory(ec)) {
            line += "/";
        } else {
            line += " = " + ReadAll(p);
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

void ScratchTree::CheckUntouched() const {
    // The folders above the destination change only by this harness's own work, so their
    // times stay near the clock; a member that reached one would have given it its own time.
    for (const fs::path& folder : {fs::path(root_), fs::path(root_) / "outer"}) {
        std::error_code ec;
        const auto written = fs::last_write_time(folder, ec);
        const auto drift = fs::file_time_type::clock::now() - written;
        if (!ec && (drift > std::chrono::hours(24) || drift < -std::chrono::hours(24)))
            Finding("a folder above the destination got a member's time", folder.string());
    }
    std::string now = Snapshot();
    if (now != expected_)
        Finding("written outside the destination", "expected:\n" + expected_ + "found:\n" + now);
}

void WriteFileOrAbort(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        Finding("cannot write a scratch file", path);
    }
}

void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "FINDING: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}
