// The undo-file reader over its whole walk: header, length, checksum, and
// every change of the payload against the header's tables. The input is a
// file without its last line, which is added here with the SHA-256 of the
// rest, so that the fuzzer's bytes get past the checksum; an input that says
// it is of format 1, which has no checksum, is read as it is.

#include "FuzzCheck.h"

#include "UndoFile.h"
#include "platform/Sha256.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string withChecksum(std::string_view body) {
    editdb::host::platform::Sha256 sha;
    sha.update(body);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string file(body);
    file += "sha256 ";
    for (unsigned char byte : sha.finish()) {
        file += kDigits[byte >> 4];
        file += kDigits[byte & 0xF];
    }
    return file + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kFormatOne = "editdb-host undo file 1\n";
    const std::string file = input.substr(0, kFormatOne.size()) == kFormatOne ? std::string(input) : withChecksum(input);
    try {
        const editdb::host::UndoFile undo = editdb::host::parseUndoFile(file);
        editdb::fuzz::require(undo.format == 1 || undo.format == editdb::host::kUndoFileFormat, "a format it reads");
        editdb::fuzz::require(undo.changeset.size() < file.size(), "a payload inside the file");
        editdb::fuzz::require(!editdb::host::describeOrigin(undo).empty(), "an origin described");
    } catch (const editdb::host::UndoFileError& error) {
        editdb::fuzz::require(std::string_view(error.what()).rfind("not a valid undo file: ", 0) == 0,
                              "a refusal that says it is one");
    }
    return 0;
}
