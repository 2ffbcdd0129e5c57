/*
 * Starts a program either on a pseudo-terminal, whose one descriptor carries input and output, or
 * with pipes for standard input, output and error (merged or separate). pump moves whatever output
 * is ready into buffer_ and errors_, running and wait reap the child once and keep its status in
 * status_, and the destructor kills and reaps a child still running.
 */
#include "../ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace testsupport {
namespace {

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Setting -1 makes a second call do nothing, so closeInput, closeOutput and the destructor may all
// close the same member.
void closeQuietly(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Both ends of a new pipe, closed on exec; whatever is still held is closed
// on destruction.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // O_CLOEXEC keeps these descriptors from the executed program; dup2 clears the flag on its
        // copy, so the child keeps only descriptors 0, 1 and 2.
        if (::pipe2(fds, O_CLOEXEC) != 0) throwErrno("pipe");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeQuietly(read);
        closeQuietly(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// In the child, between fork and exec: only async-signal-safe calls. The
// pipes' own descriptors are closed by exec.
[[noreturn]] void execute(char* const* argv) {
    ::execvp(argv[0], argv);
    // Reached only when execvp failed; 127 is the status shells give a command that cannot be run,
    // and _exit skips the exit handlers copied from the parent.
    static constexpr char kMessage[] = "cannot start the program\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildOutput output, unsigned short columns) {
    if (output == ChildOutput::Console) throw std::logic_error("a console is Windows's");
    std::vector<char*> arguments;
    // execvp takes char* const* but does not change the strings; the pointers stay valid because
    // argv is not touched before exec.
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    if (output == ChildOutput::Terminal) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        // The child gets the terminal as standard input, output and error; output_ is the
        // controlling side.
        pid_ = ::forkpty(&output_, nullptr, nullptr, &size);
        if (pid_ < 0) throwErrno("forkpty");
        if (pid_ == 0) execute(arguments.data());
        terminal_ = true;
        // One descriptor serves both ways, which is why closeInput leaves it alone.
        input_ = output_;
        return;
    }
    // Each Pipe closes what it still holds when the constructor returns, closing the parent's
    // copies of the child's ends; the swaps below take the kept ends out of them first.
    Pipe in, out, err;
    pid_ = ::fork();
    if (pid_ < 0) throwErrno("fork");
    if (pid_ == 0) {
        ::dup2(in.read, STDIN_FILENO);
        ::dup2(out.write, STDOUT_FILENO);
        ::dup2(output == ChildOutput::Separate ? err.write : out.write, STDERR_FILENO);
        execute(arguments.data());
    }
    std::swap(input_, in.write);
    std::swap(output_, out.read);
    // Otherwise err's read end is closed with err and error_ keeps its initial value.
    if (output == ChildOutput::Separate) std::swap(error_, err.read);
}

ChildProcess::~ChildProcess() {
    // Closing standard input first lets a child that reads it to the end stop.
    closeInput();
    if (running()) {
        kill();
        try {
            // Waiting reaps the killed child, so no zombie is left behind.
            wait();
        } catch (...) {
            // wait() only throws for a failing waitpid; nothing is left to do.
        }
    }
    closeQuietly(output_);
    closeQuietly(error_);
}

void ChildProcess::write(std::string_view text) {
    while (!text.empty()) {
        // A write may take only part of the text, and one broken by a signal is retried.
        const ssize_t written = ::write(input_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("write to a child process");
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ChildProcess::closeInput() noexcept {
    if (terminal_) return;  // the terminal is also the output
    closeQuietly(input_);
}

void ChildProcess::closeOutput() noexcept { closeQuietly(output_); }

// A pseudo-terminal says EIO, not end-of-file, once the child has gone.
bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    // poll ignores a negative descriptor, so a closed stream can stay in the array.
    std::array<pollfd, 2> fds{pollfd{output_, POLLIN, 0}, pollfd{error_, POLLIN, 0}};
    if (output_ < 0 && error_ < 0) return false;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    // When a signal breaks the poll, ready is -1, nothing is read, and the call returns true for
    // the caller to pump again.
    if (ready < 0 && errno != EINTR) throwErrno("poll");
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        char chunk[1 << 16];
        // Up to 64 KiB per stream per call, so large output takes several calls.
        const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // End of file, or EIO on a pseudo-terminal, closes that stream for good.
        if (got <= 0) closeQuietly(i == 0 ? output_ : error_);
        else (i == 0 ? buffer_ : errors_).append(chunk, static_cast<std::size_t>(got));
    }
    return output_ >= 0 || error_ >= 0;
}

void ChildProcess::reap(int rawStatus) {
    // An exit with 3 gives 3; death by SIGKILL (9) gives 137, as a shell reports it.
    status_ = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : 128 + WTERMSIG(rawStatus);
}

bool ChildProcess::running() {
    if (status_) return false;
    int rawStatus = 0;
    // WNOHANG returns 0 while the child still runs.
    if (::waitpid(pid_, &rawStatus, WNOHANG) != pid_) return true;
    reap(rawStatus);
    return false;
}

void ChildProcess::signal(int signal) {
    // After reaping, the pid may already belong to another process, so nothing is sent.
    if (!status_) ::kill(pid_, signal);
}

void ChildProcess::kill() noexcept {
    if (!status_) ::kill(pid_, SIGKILL);
}

int ChildProcess::wait() {
    closeInput();
    if (status_) return *status_;
    int rawStatus = 0;
    // A wait broken by a signal is retried; any other failure throws.
    while (::waitpid(pid_, &rawStatus, 0) < 0)
        if (errno != EINTR) throwErrno("waitpid");
    reap(rawStatus);
    return *status_;
}

}  // namespace testsupport
