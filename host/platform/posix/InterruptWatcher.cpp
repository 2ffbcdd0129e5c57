#include "../../InterruptWatcher.h"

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

static_assert(SIGHUP == kSignalHangUp && SIGINT == kSignalInterrupt && SIGTERM == kSignalTerminate);

// The three signals, but for one that the program was started with set to
// be ignored (nohup ignores SIGHUP, a shell SIGINT for a job it puts in the
// background): that is the caller's wish, and Linux would queue a blocked
// signal for the signalfd even where it is ignored.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signalNumber);
    }
    return set;
}

[[noreturn]] void throwSystemError(int error, const char* call) {
    throw std::system_error(error, std::generic_category(), call);
}

}  // namespace

// A signalfd to read the signals from, and an eventfd that tells the
// watching thread to stop.
struct InterruptWatcher::Source {
    int signalFd = -1;
    int stopFd = -1;

    ~Source() {
        if (stopFd >= 0) close(stopFd);
        if (signalFd >= 0) close(signalFd);
    }

    // Reads signals until told to stop, and hands each over.
    void watch(InterruptWatcher& watcher) const {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                watcher.deliver(static_cast<int>(info.ssi_signo));
        }
    }
};

// A signal blocked in every thread stays pending until a signalfd reads it:
// no handler runs, and no call in another thread is cut short with EINTR.
InterruptWatcher::InterruptWatcher() : source_(std::make_unique<Source>()) {
    const sigset_t set = watchedSignals();
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr)) throwSystemError(error, "pthread_sigmask");
    source_->signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    if (source_->signalFd < 0) throwSystemError(errno, "signalfd");
    source_->stopFd = eventfd(0, EFD_CLOEXEC);
    if (source_->stopFd < 0) throwSystemError(errno, "eventfd");
    thread_ = std::thread([this] { source_->watch(*this); });
}

InterruptWatcher::~InterruptWatcher() {
    const std::uint64_t one = 1;
    if (::write(source_->stopFd, &one, sizeof one) < 0) {
        // An eventfd write fails only on overflow, which one write cannot reach.
    }
    thread_.join();
}

void InterruptWatcher::ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace editdb::host
