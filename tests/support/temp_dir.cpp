/*
 * Creates a uniquely named directory for a test, reads and writes files below it, and removes the
 * whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mx::test {

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "mxtest.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path p = file(name);
    // A name such as "a/b.txt" needs its directory "a" made first.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string TempDir::read(std::string_view name) const { return ReadFile(file(name)); }

}  // namespace mx::test
