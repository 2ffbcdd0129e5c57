#include "InterruptWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace editdb::host {
namespace {

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void throwSystemError(const char* call) {
    throw std::system_error(errno, std::generic_category(), call);
}

}  // namespace

// A signal blocked in every thread stays pending until a signalfd reads it:
// no handler runs, and no call in another thread is cut short with EINTR.
InterruptWatcher::InterruptWatcher() {
    const sigset_t set = watchedSignals();
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr)) {
        errno = error;
        throwSystemError("pthread_sigmask");
    }
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd_ < 0) throwSystemError("signalfd");
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        close(signalFd_);
        throwSystemError("eventfd");
    }
    thread_ = std::thread([this] { watch(); });
}

InterruptWatcher::~InterruptWatcher() {
    const std::uint64_t one = 1;
    if (::write(stopFd_, &one, sizeof one) < 0) {
        // An eventfd write fails only on overflow, which one write cannot reach.
    }
    thread_.join();
    close(stopFd_);
    close(signalFd_);
}

void InterruptWatcher::arm(Handler handler) {
    const std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
    if (first_ != 0 && !handedOver_) {
        handedOver_ = true;
        handler_(first_);
    }
}

void InterruptWatcher::disarm() {
    const std::lock_guard<std::mutex> lock(mutex_);
    handler_ = nullptr;
}

int InterruptWatcher::signalNumber() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return first_;
}

void InterruptWatcher::ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

// Reads signals until the destructor says stop. The handler runs under the
// lock, so that disarm() waits for a call that has begun.
void InterruptWatcher::watch() {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            deliver(static_cast<int>(info.ssi_signo));
    }
}

void InterruptWatcher::deliver(int signalNumber) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (first_ != 0) return;
    first_ = signalNumber;
    if (handler_) {
        handedOver_ = true;
        handler_(first_);
    }
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}

}  // namespace editdb::host
