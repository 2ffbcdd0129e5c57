#include "../ChildProcess.h"

#include <platform/windows/Text.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
using editdb::host::platform::systemMessage;
using editdb::host::platform::widen;

[[noreturn]] void throwLastError(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + systemMessage(GetLastError()));
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The pipe ends this process keeps are C runtime descriptors, as on POSIX,
// so that the class keeps one set of members.
int descriptorOf(HANDLE handle) { return _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY); }

void closeQuietly(int& fd) noexcept {
    if (fd >= 0) _close(fd);
    fd = -1;
}

// One argument as CommandLineToArgvW (and the C runtime) reads it back:
// quoted, with backslashes doubled before a quote.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Starts the child. Under Wine a new process now and then dies inside
// Wine's own start-up, before any of its code runs, and CreateProcessW
// fails with ERROR_INTERNAL_ERROR (Wine's STATUS_INTERNAL_ERROR for a child
// that exited without reporting in): seen twice in one full Windows run on
// a busy two-core machine. Nothing of the child ran, so starting it again is safe;
// any other failure, or a third one, is the caller's.
PROCESS_INFORMATION startProcess(std::wstring& commandLine, STARTUPINFOW& startup) {
    PROCESS_INFORMATION process{};
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            return process;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) throwLastError("CreateProcessW");
    }
}

// A console event that this process takes as handled, and so survives.
BOOL WINAPI handledHere(DWORD) { return TRUE; }

// A pipe whose one end the child inherits.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    explicit Pipe(bool childReads) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&read, &write, &inherit, 0)) throwLastError("CreatePipe");
        SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe() {
        if (read) CloseHandle(read);
        if (write) CloseHandle(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// This process's console screen, opened for a child to inherit, when asked for.
struct Console {
    HANDLE handle = nullptr;
    explicit Console(bool wanted) {
        if (!wanted) return;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            throwLastError("no console to hand on (under Wine: a terminal as standard input)");
    }
    ~Console() {
        if (handle) CloseHandle(handle);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildOutput output, unsigned short) {
    if (output == ChildOutput::Terminal) throw std::logic_error("a pseudo-terminal is POSIX's");
    std::wstring commandLine;
    for (const std::string& argument : argv) commandLine += (commandLine.empty() ? L"" : L" ") + quoted(widen(argument));

    Pipe in(true), out(false), err(false);
    const Console console(output == ChildOutput::Console);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read;
    startup.hStdOutput = out.write;
    startup.hStdError = output == ChildOutput::Separate  ? err.write
                        : output == ChildOutput::Console ? console.handle
                                                         : out.write;
    const PROCESS_INFORMATION process = startProcess(commandLine, startup);
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    pid_ = static_cast<pid_t>(process.dwProcessId);

    input_ = descriptorOf(in.write);
    in.write = nullptr;
    output_ = descriptorOf(out.read);
    out.read = nullptr;
    if (output == ChildOutput::Separate) {
        error_ = descriptorOf(err.read);
        err.read = nullptr;
    }
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (running()) {
        kill();
        WaitForSingleObject(process_, INFINITE);
    }
    closeQuietly(output_);
    closeQuietly(error_);
    CloseHandle(process_);
}

void ChildProcess::write(std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = text.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(text.size());
        if (!WriteFile(handleOf(input_), text.data(), chunk, &written, nullptr)) throwLastError("write to a child process");
        text.remove_prefix(written);
    }
}

void ChildProcess::closeInput() noexcept { closeQuietly(input_); }

void ChildProcess::closeOutput() noexcept { closeQuietly(output_); }

// Anonymous pipes cannot be waited on together: each is asked what it holds,
// and the wait is a short sleep when neither holds anything.
bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        bool readSome = false;
        for (int* fd : {&output_, &error_}) {
            if (*fd < 0) continue;
            DWORD available = 0;
            if (!PeekNamedPipe(handleOf(*fd), nullptr, 0, nullptr, &available, nullptr)) {
                closeQuietly(*fd);  // the child's end is closed: the stream has ended
                readSome = true;
                continue;
            }
            if (available == 0) continue;
            char chunk[1 << 16];
            DWORD got = 0;
            if (!ReadFile(handleOf(*fd), chunk, available < sizeof chunk ? available : sizeof chunk, &got, nullptr))
                closeQuietly(*fd);
            else (fd == &output_ ? buffer_ : errors_).append(chunk, got);
            readSome = true;
        }
        if (output_ < 0 && error_ < 0) return false;
        if (readSome || (timeout.count() >= 0 && Clock::now() >= deadline)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ChildProcess::running() {
    if (status_) return false;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return true;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    status_ = static_cast<int>(code);
    return false;
}

// A Ctrl-C event goes to every process on the console, this one included:
// a handler of its own keeps it running. A child does not inherit the
// handler, but would inherit Ctrl-C ignored (SetConsoleCtrlHandler(nullptr,
// TRUE)), which would keep the event from the child too.
void ChildProcess::signal(int signal) {
    if (signal != SIGINT) throw std::logic_error("Windows sends another process no signal but SIGINT");
    if (status_) return;
    static const bool survivesCtrlC = SetConsoleCtrlHandler(&handledHere, TRUE);
    if (!survivesCtrlC || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        throwLastError("Ctrl-C needs a console shared with the child (under Wine: a terminal as standard input)");
}

// The status a shell gives a process that SIGKILL ended.
void ChildProcess::kill() noexcept {
    if (!status_) TerminateProcess(process_, kKilledStatus);
}

int ChildProcess::wait() {
    closeInput();
    if (status_) return *status_;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    status_ = static_cast<int>(code);
    return *status_;
}

}  // namespace testsupport
