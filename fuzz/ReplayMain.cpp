// Feeds files to a fuzz target's LLVMFuzzerTestOneInput, one call each, as
// libFuzzer does when given them: every input of a corpus, the ones the
// fuzzer once crashed on among them, becomes a regression test of the
// ordinary build. Arguments are files, or folders whose files are read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) throw std::runtime_error("cannot read " + file.string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::filesystem::path argument = argv[i];
            std::vector<std::filesystem::path> files;
            if (std::filesystem::is_directory(argument)) {
                for (const auto& entry : std::filesystem::directory_iterator(argument))
                    if (entry.is_regular_file()) files.push_back(entry.path());
            } else {
                files.push_back(argument);
            }
            for (const auto& file : files) {
                replay(file);
                ++count;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "replay: " << error.what() << '\n';
        return 1;
    }
    // A corpus that was not found would pass with nothing tried.
    if (count == 0) {
        std::cerr << "replay: no input found\n";
        return 1;
    }
    std::cout << "replayed " << count << " inputs\n";
    return 0;
}
