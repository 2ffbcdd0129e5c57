/*
 * Starts a program over two pipes with fork and exec, writes to its input, reads its output by
 * lines or all at once, and reaps it. The parent keeps the write end of the input pipe and the
 * read end of the output pipe; the Pipe destructors close the child's ends. Output accumulates in
 * buffer_, and consumed_ marks how much has already been returned; fill compacts the buffer before
 * each read. wait closes the input first and caches the exit status, so later calls and the
 * destructor return it without reaping twice.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace bench {
namespace {

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Setting the descriptor to -1 makes a second call a no-op, which the destructor and wait rely on.
void closeQuietly(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Both ends of a new pipe, closed on exec.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // The copies made by dup2 in the child do not carry the close-on-exec flag, so only the
        // standard streams survive exec.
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

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const Pipe& input, const Pipe& output, char* const* argv) {
    ::dup2(input.read, STDIN_FILENO);
    ::dup2(output.write, STDOUT_FILENO);
    ::dup2(output.write, STDERR_FILENO);
    ::execvp(argv[0], argv);
    // Reached only if execvp failed. The message goes to the output pipe, where the parent reads
    // it, and the exit code is 127.
    static constexpr char message[] = "editdb-bench: cannot start the program\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    Pipe input;
    Pipe output;
    pid_ = ::fork();
    if (pid_ < 0) throwErrno("fork");
    // becomeChild never returns, so only the parent runs past this line.
    if (pid_ == 0) becomeChild(input, output, arguments.data());
    // The swaps leave -1 in the Pipe objects, so their destructors close only the child's ends. If
    // the parent kept the output's write end open, reading would never reach end of output.
    std::swap(input_, input.write);
    std::swap(output_, output.read);
}

// The output is closed first: a child still writing then ends on EPIPE
// instead of waiting for a reader that is gone.
ChildProcess::~ChildProcess() {
    closeQuietly(output_);
    try {
        wait();
    } catch (...) {
        // wait() only throws for a failing waitpid; nothing is left to do.
    }
}

void ChildProcess::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(input_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("write to a child process");
        }
        // A partial write only drops what was written; the loop then sends the rest.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool ChildProcess::fill() {
    // Dropping the consumed prefix here keeps the buffer from growing with everything ever read.
    if (consumed_ > 0) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        if (got == 0) return false;
        if (errno != EINTR) throwErrno("read from a child process");
    }
}

std::optional<std::string> ChildProcess::readLine() {
    std::size_t end = buffer_.find('\n', consumed_);
    while (end == std::string::npos) {
        // This counts the bytes already searched without finding a newline. fill resets consumed_
        // to 0, so the next search skips them. For example, with "abc" buffered and "d\ne"
        // appended, the search starts at 3, finds the newline at 4, and returns "abcd".
        const std::size_t searched = buffer_.size() - consumed_;
        if (!fill()) {
            // At end of output, a final unterminated line is still returned; only an empty
            // remainder yields nothing.
            if (consumed_ == buffer_.size()) return std::nullopt;
            std::string last = buffer_.substr(consumed_);
            consumed_ = buffer_.size();
            return last;
        }
        end = buffer_.find('\n', consumed_ + searched);
    }
    std::string line = buffer_.substr(consumed_, end - consumed_);
    consumed_ = end + 1;
    return line;
}

std::string ChildProcess::readAll() {
    while (fill()) {
    }
    std::string rest = buffer_.substr(consumed_);
    buffer_.clear();
    consumed_ = 0;
    return rest;
}

int ChildProcess::wait() {
    if (status_) return *status_;
    // Closing the input lets a child that reads until end of input finish, so waitpid does not
    // block forever.
    closeQuietly(input_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0)
        if (errno != EINTR) throwErrno("waitpid");
    // A child killed by signal 9, for example, reports 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *status_;
}

}  // namespace bench
