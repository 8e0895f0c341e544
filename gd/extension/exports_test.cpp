// The built extension library, read as the engine would find it: its dynamic
// symbol table must offer the entry function and nothing else, and loading
// it must resolve every symbol it needs.

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace exports_test {

const char* const LIBRARY = CV_EXTENSION_LIBRARY;

// `n` bytes of the file from `offset`; empty when the file is shorter.
std::vector<char> read_at(std::ifstream& in, std::uint64_t offset, std::uint64_t n) {
  std::vector<char> bytes(n);
  in.clear();
  in.seekg(std::streamoff(offset));
  if (!in.read(bytes.data(), std::streamsize(n))) bytes.clear();
  return bytes;
}

// The names of the symbols the library defines and exports (global or weak,
// not hidden), from its dynamic symbol table. Only the headers and the two
// tables are read: the library carries line tables of its whole code.
std::set<std::string> exported(const char* path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr eh{};
  const std::vector<char> head = read_at(in, 0, sizeof eh);
  if (head.size() == sizeof eh) std::memcpy(&eh, head.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr)) {
    ADD_FAILURE() << path << " is not a 64-bit ELF file";
    return {};
  }
  const std::vector<char> table = read_at(in, eh.e_shoff, std::uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr));
  std::vector<Elf64_Shdr> sections(table.size() / sizeof(Elf64_Shdr));
  if (!table.empty()) std::memcpy(sections.data(), table.data(), table.size());
  std::set<std::string> names;
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_type != SHT_DYNSYM || sh.sh_entsize != sizeof(Elf64_Sym) || sh.sh_link >= sections.size())
      continue;
    const std::vector<char> raw = read_at(in, sh.sh_offset, sh.sh_size);
    const Elf64_Shdr& str = sections[sh.sh_link];
    const std::vector<char> strings = read_at(in, str.sh_offset, str.sh_size);
    std::vector<Elf64_Sym> syms(raw.size() / sizeof(Elf64_Sym));
    if (!syms.empty()) std::memcpy(syms.data(), raw.data(), syms.size() * sizeof(Elf64_Sym));
    for (std::size_t k = 1; k < syms.size(); ++k) {  // entry 0 is the null symbol
      const Elf64_Sym& sym = syms[k];
      if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strings.size()) continue;
      const unsigned bind = ELF64_ST_BIND(sym.st_info);
      if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
      if (ELF64_ST_VISIBILITY(sym.st_other) == STV_HIDDEN) continue;
      const char* name = strings.data() + sym.st_name;
      names.insert(std::string(name, strnlen(name, strings.size() - sym.st_name)));
    }
  }
  return names;
}

TEST(ExtensionLibrary, ExportsOnlyTheEntryFunction) {
  EXPECT_EQ(exported(LIBRARY), std::set<std::string>{"corvanth_library_init"});
}

TEST(ExtensionLibrary, LoadsAndFindsItsEntry) {
  void* lib = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_NE(dlsym(lib, "corvanth_library_init"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN2gd3lib9extension14script_classesEv"),
            nullptr);  // a library function, kept inside
  dlclose(lib);
}

}  // namespace exports_test
