/*
 * Lines come from an append-only buffer in which `consumed_` marks what readLine has already
 * handed out, so output() and readAll return only what is left after it. Every read goes through
 * pump, which may add output to `buffer_` and returns false once every stream has ended.
 * readUntil's loop re-checks its condition after each pump. runProcess closes the child's input
 * first so it sees end-of-file. It then drains both streams before waiting, and only after that
 * takes the error text and the exit status.
 */
#include "ChildProcess.h"

// What a child process is read through, the same on every system; starting,
// reading and ending it are each system's own (posix/, windows/).

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::optional<std::string> ChildProcess::readLine() {
    std::size_t end = buffer_.find('\n', consumed_);
    while (end == std::string::npos) {
        const std::size_t searched = buffer_.size();
        // Ends only when pump reports the streams closed and added nothing; whatever text remains
        // without a newline becomes the last line, and only an empty remainder gives nullopt.
        if (!pump(std::chrono::milliseconds(-1)) && buffer_.size() == searched) {
            if (consumed_ == buffer_.size()) return std::nullopt;
            std::string last = buffer_.substr(consumed_);
            consumed_ = buffer_.size();
            return last;
        }
        // Searches only the newly read bytes, from the old size on, so earlier output is not
        // scanned twice.
        end = buffer_.find('\n', searched);
    }
    std::string line = buffer_.substr(consumed_, end - consumed_);
    consumed_ = end + 1;
    if (consumed_ == buffer_.size()) {  // all taken: the buffer starts afresh
        buffer_.clear();
        consumed_ = 0;
    }
    return line;
}

bool ChildProcess::readUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done(output())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left is worked out again from one fixed deadline on every pass, so repeated
        // pumps never wait longer than `timeout` in total.
        if (left.count() <= 0 || !pump(left)) break;
    }
    // Checked once more after the loop, so output that arrived in the last pump still counts even
    // though the time has run out.
    return done(output());
}

bool ChildProcess::readUntil(const std::string& needle, std::chrono::milliseconds timeout) {
    return readUntil([&](const std::string& out) { return out.find(needle) != std::string::npos; }, timeout);
}

std::string ChildProcess::readAll() {
    while (pump(std::chrono::milliseconds(-1))) {
    }
    return output();
}

ProcessResult runProcess(const std::vector<std::string>& argv) {
    ChildProcess child(argv, ChildOutput::Separate);
    child.closeInput();
    ProcessResult result;
    // Output is read to its end before waiting; errors() is taken afterwards because readAll also
    // fills it from the separate error pipe.
    result.out = child.readAll();
    result.err = child.errors();
    result.exitCode = child.wait();
    return result;
}

}  // namespace testsupport
