// The plug-in's ELF file: it exports Exec_EditDb alone and runs no code of
// its own when it is loaded or unloaded.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>

using namespace testsupport;

namespace {

// The names of the symbols a 64-bit ELF file defines in its symbol tables
// of the given type (SHT_DYNSYM or SHT_SYMTAB), undefined imports left out.
std::vector<std::string> definedSymbols(const std::filesystem::path& path, Elf64_Word tableType) {
    const std::string image = readFile(path);
    if (image.size() < sizeof(Elf64_Ehdr)) throw std::runtime_error("not an ELF file");
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    std::vector<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != tableType) continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
            if (symbols[k].st_shndx == SHN_UNDEF || symbols[k].st_name == 0) continue;
            names.emplace_back(image.data() + strings.sh_offset + symbols[k].st_name);
        }
    }
    return names;
}

TEST(PluginBoundary, ExportsExecEditDbAlone) {
    EXPECT_EQ(definedSymbols(pluginPath(), SHT_DYNSYM), std::vector<std::string>{"Exec_EditDb"});
}

// The compiler names the function that constructs (or destroys) a
// translation unit's static objects _GLOBAL__sub_I_ (_D_); none may exist, so
// that loading and unloading the plug-in run none of its code.
TEST(PluginBoundary, HasNoStaticConstructorsOrDestructors) {
    const std::vector<std::string> symbols = definedSymbols(pluginPath(), SHT_SYMTAB);
    ASSERT_NE(std::find(symbols.begin(), symbols.end(), "Exec_EditDb"), symbols.end())
        << "the plug-in's full symbol table is needed for this check";
    for (const std::string& name : symbols) {
        EXPECT_EQ(name.rfind("_GLOBAL__sub_", 0), std::string::npos) << name;
    }
}

}  // namespace
