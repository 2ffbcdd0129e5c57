#include "ProgressLine.h"

#include "platform/Terminal.h"

#include <algorithm>
#include <cstdio>

namespace editdb::host {
namespace {

// Keeps at most `columns` characters of UTF-8 `text`, cutting between characters.
std::string truncated(const std::string& text, std::size_t columns) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters > columns) return text.substr(0, i);
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine(bool enabled) : fd_(enabled ? platform::progressTerminal() : -1) {
    if (active()) thread_ = std::thread([this] { drawLoop(); });
}

ProgressLine::~ProgressLine() {
    if (!active()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        wipe();
    }
    changed_.notify_all();
    thread_.join();
}

void ProgressLine::start(std::string text) {
    if (!active()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (silenced_) return;
        text_ = std::move(text);
        started_ = std::chrono::steady_clock::now();
        running_ = true;
    }
    changed_.notify_all();
}

void ProgressLine::stop() {
    if (!active()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        wipe();
    }
    changed_.notify_all();
}

void ProgressLine::silence() {
    if (!active()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        silenced_ = true;
        running_ = false;
        wipe();
    }
    changed_.notify_all();
}

void ProgressLine::clearLine() {
    if (!active()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    platform::replaceLine(fd_, "");
    drawn_ = false;
}

// Sleeps until a statement has run for `kDelay`, then redraws its line every
// `kInterval` until it ends. The lock is held while drawing, so that stop()
// cannot wipe the line and see it drawn again just after.
void ProgressLine::drawLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!running_) {
            changed_.wait(lock);
            continue;
        }
        const auto started = started_;
        const auto now = std::chrono::steady_clock::now();
        if (now - started < kDelay) {
            changed_.wait_until(lock, started + kDelay);
            continue;
        }
        draw(now);
        changed_.wait_for(lock, kInterval, [&] { return quit_ || !running_ || started_ != started; });
    }
}

void ProgressLine::draw(std::chrono::steady_clock::time_point now) {
    char elapsed[48];
    std::snprintf(elapsed, sizeof elapsed, "running for %.1f s: ",
                  std::chrono::duration<double>(now - started_).count());
    const std::string statement = text_.substr(std::min(text_.find_first_not_of(' '), text_.size()));
    // One column is kept free: writing into the last one makes some terminals wrap.
    const std::size_t room = platform::terminalColumns(fd_) - 1;
    platform::replaceLine(fd_, truncated(elapsed + statement, room));
    drawn_ = true;
}

void ProgressLine::wipe() {
    if (drawn_) platform::replaceLine(fd_, "");
    drawn_ = false;
}

}  // namespace editdb::host
