#include "ConnectionFile.h"

#include "HostOptions.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace editdb::host {
namespace {

std::string nameOf(const std::string& path) {
    return path == "-" ? std::string("standard input") : "the connection file '" + path + "'";
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw UsageError(nameOf(path) + " " + why);
}

// Takes bytes until the first LF (kept) or the end, and stops one byte
// past the limit: what lies beyond is never needed, and a source that does
// not end (a device) is not read on and on.
std::string readHead(std::istream& in, const std::string& path) {
    std::string head;
    char c = 0;
    while (head.size() <= kConnectionFileLimit && in.get(c)) {
        head.push_back(c);
        if (c == '\n') break;
    }
    // libstdc++ turns a failed read(2) (a folder, EIO) into badbit.
    if (in.bad()) refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    return head;
}

}  // namespace

std::string connectionStringIn(std::string_view head, const std::string& path) {
    if (head.empty()) refuse(path, path == "-" ? "is empty: no connection string came" : "is empty");
    if (head.size() > kConnectionFileLimit) refuse(path, "has a first line longer than 64 KiB");
    std::string_view line = head;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
    if (line.find('\0') != std::string_view::npos) refuse(path, "holds a NUL byte");
    if (line.empty()) refuse(path, "has an empty first line");
    return std::string(line);
}

// Opening a FIFO blocks until a writer comes; the signal watcher ends the
// process if a signal comes first.
std::string readConnectionFile(const std::string& path) {
    if (path == "-") return connectionStringIn(readHead(std::cin, path), path);
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    return connectionStringIn(readHead(file, path), path);
}

}  // namespace editdb::host
