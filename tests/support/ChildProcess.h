#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Where a child's standard output and error go.
enum class ChildOutput {
    Merged,    // both into one pipe, read as one stream
    Separate,  // each into a pipe of its own; the error stream is kept apart (errors())
    Terminal,  // both onto a new pseudo-terminal, which is also the child's input (POSIX)
    Console,   // the output into a pipe, the error stream onto this process's console (Windows)
};

// A program run with its standard input and output connected to this
// process. Destroying it closes its input, kills it (kill()) if it is
// still running, and reaps it.
//
// On POSIX, writing to a child that has ended fails with EPIPE only where
// SIGPIPE is ignored; elsewhere the signal ends this process.
class ChildProcess {
public:
    // Starts argv[0] (searched on PATH when it has no slash) with `argv`; a
    // terminal is `columns` wide.
    explicit ChildProcess(const std::vector<std::string>& argv, ChildOutput output = ChildOutput::Merged,
                          unsigned short columns = 80);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }

    // Writes all of `text` to the child's standard input.
    void write(std::string_view text);
    // Ends the child's input (it reads end-of-file); a terminal's stays open.
    void closeInput() noexcept;
    // Stops reading its standard output, as a reader that has gone: the
    // child's writes there fail from now on.
    void closeOutput() noexcept;

    // The next line of output without its newline; nothing once the output
    // has ended.
    std::optional<std::string> readLine();
    // Reads until `done` holds for the output not yet taken by readLine, or
    // the output ends, or `timeout` passes. Answers whether `done` holds.
    bool readUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout);
    bool readUntil(const std::string& needle, std::chrono::milliseconds timeout);
    // Reads both streams to their end; returns the output not yet taken.
    std::string readAll();
    // The output read so far and not taken by readLine.
    std::string output() const { return buffer_.substr(consumed_); }
    // What the child wrote to its error stream (ChildOutput::Separate), as read so far.
    const std::string& errors() const noexcept { return errors_; }

    // Whether it is still running; reaps it once it has ended.
    bool running();
    // Sends `signal` and returns at once. Windows lets a process send
    // another only SIGINT, as a Ctrl-C event on the console both share (the
    // event reaches this process too, which ignores it); any other throws.
    void signal(int signal);
    // Ends it at once, leaving it no chance to clean up: SIGKILL, or
    // TerminateProcess. wait() then returns kKilledStatus.
    void kill() noexcept;
    static constexpr int kKilledStatus = 128 + 9;
    // Closes its input, waits for it to end and returns its exit status, or
    // 128 plus the signal that ended it.
    int wait();

private:
    // Reads what is there, waiting at most `timeout`; false once every
    // stream has ended.
    bool pump(std::chrono::milliseconds timeout);
    void reap(int rawStatus);

    pid_t pid_ = -1;
    void* process_ = nullptr;  // Windows: the process's handle
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    bool terminal_ = false;
    std::string buffer_;
    std::size_t consumed_ = 0;
    std::string errors_;
    std::optional<int> status_;
};

// The whole of a program's run.
struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end, with its input at end-of-file.
ProcessResult runProcess(const std::vector<std::string>& argv);

}  // namespace testsupport
