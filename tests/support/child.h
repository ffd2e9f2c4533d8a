// Runs the program with the awkward ends that faults need: standard input fed
// piece by piece through a pipe (and possibly never closed), standard output
// into a pipe whose reader has gone, or any file. Every run is bounded: a
// child that outlives its deadline is killed and reported as timed out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ChildRun {
    std::string binary;
    std::vector<std::string> argv;  // argv[0] included, exactly as passed
    std::vector<std::string> env;   // NAME=VALUE; nothing else is passed

    std::string stdinPath;                 // read from this file when set
    std::vector<std::string> stdinPieces;  // else fed through a pipe, in order
    std::chrono::milliseconds pause{0};    // between two pieces
    bool stdinKeptOpen = false;            // the pipe stays open until the child ends

    std::string stdoutPath;         // written to this file when set
    bool stdoutReaderGone = false;  // else a pipe whose read end is closed
    std::chrono::seconds deadline{60};
};

struct ChildResult {
    int status = -1;  // exit status, or 128 + signal
    bool timedOut = false;
    std::string out;  // captured only when standard output is a live pipe
    std::string err;
};

ChildResult RunChild(const ChildRun& run);

// Faults of the random device and the disk are staged in a private mount
// namespace, which some containers refuse.
bool PrivateMountsAllowed();

// `bytes` cut into pieces of `size` bytes, the last one shorter, to feed a
// child's standard input.
std::vector<std::string> Pieces(const std::string& bytes, size_t size);
