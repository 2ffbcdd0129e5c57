#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A program run with its standard input and output on pipes to this
// process. Its standard error shares the output pipe, so that whatever it
// says when it fails is read back with the rest. Destroying it closes its
// input and waits for it to end.
//
// Writing to a child that has ended fails with EPIPE only where SIGPIPE is
// ignored; the benchmark ignores it for that reason.
class ChildProcess {
public:
    // Starts argv[0] (searched on PATH if it has no slash) with `argv`.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes all of `text` to the child's standard input.
    void write(std::string_view text);
    // The next line of the child's output without its newline; nothing once
    // the output has ended.
    std::optional<std::string> readLine();
    // The rest of the child's output.
    std::string readAll();
    // Closes the child's input, waits for it to end and returns its exit
    // status, or 128 plus the signal that ended it.
    int wait();

private:
    // Reads more output into buffer_; false at its end.
    bool fill();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::size_t consumed_ = 0;
    std::optional<int> status_;
};

}  // namespace bench
