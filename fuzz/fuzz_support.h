// fuzz_support.h -- what the engine targets share: a run that ends as the program ends it, a
// private scratch tree with sentinels around the destination, and a quiet, fixed-answer run state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs body (context passed on) and, when an error stopped the run, ends it as the program's
// front end does; false then.
bool RunAsTheProgram(void (*body)(void*), void* context);

// A fresh run state for each input: nothing recorded, no lines printed, every question
// answered from a fixed list (replace, rename, then yes to all; password "secret").
void ResetRunForInput();

// A tree of the target's own below the system's temporary folder:
//   root/top.txt, root/outer/near.txt, root/outer/side/keep.txt  (sentinels)
//   root/outer/dest                                             (the destination)
// Everything outside the destination is compared after each input with what was made.
class ScratchTree {
  public:
    explicit ScratchTree(const char* name);
    ~ScratchTree();
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    const std::string& root() const { return root_; }
    const std::string& destination() const { return destination_; }
    // A file path in the tree but outside the destination and the sentinels.
    std::string Spare(const char* name) const;
    // Makes the destination empty again and enters it; the previous current folder is kept.
    void EnterEmptyDestination();
    // Back to the previous current folder.
    void Leave();
    // Aborts, naming the difference, when anything outside the destination changed.
    void CheckUntouched() const;

  private:
    std::string Snapshot() const;

    std::string root_;
    std::string destination_;
    std::string expected_;
    std::string saved_;
};

// Writes bytes to a file, replacing it; aborts when that fails (the target cannot go on).
void WriteFileOrAbort(const std::string& path, const uint8_t* data, size_t size);

// Prints the message on standard error and aborts: a finding.
[[noreturn]] void Finding(const char* what, const std::string& detail);
