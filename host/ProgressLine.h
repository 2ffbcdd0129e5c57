#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace editdb::host {

// A live line on a terminal for a statement that takes more than a moment:
// what is running and for how long, redrawn in place, and wiped when the
// statement ends. Where no terminal is attached it does nothing at all.
class ProgressLine {
public:
    // Draws on standard error if it is a terminal, else on standard output
    // if that is one; `enabled` false draws nowhere.
    explicit ProgressLine(bool enabled);
    // Wipes the line and stops the drawing thread. Never throws.
    ~ProgressLine();

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A statement (`text`, fit for output) has started.
    void start(std::string text);
    // It has ended; the line is gone from the terminal once this returns.
    void stop();
    // Clears the terminal's current line whatever is on it, such as the
    // terminal's own echo of a ^C.
    void clearLine();
    // Wipes the line and draws none from now on, whatever starts later (a
    // rollback, say): for a run that a signal has interrupted. May be
    // called from any thread.
    void silence();

    bool active() const noexcept { return fd_ >= 0; }

    // How long a statement runs before the line appears, and how often it is redrawn.
    static constexpr std::chrono::milliseconds kDelay{500};
    static constexpr std::chrono::milliseconds kInterval{100};

private:
    void drawLoop();
    void draw(std::chrono::steady_clock::time_point now);
    void wipe();

    int fd_ = -1;  // platform::progressTerminal(), or -1 for none
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false;
    bool drawn_ = false;
    bool quit_ = false;
    bool silenced_ = false;
    std::thread thread_;
};

}  // namespace editdb::host
