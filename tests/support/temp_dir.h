#pragma once
// A temporary directory removed with everything in it when the test ends.
#include <string>
#include <string_view>

namespace mx::test {

/// The whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    /// The directory, without a trailing slash.
    const std::string& path() const { return path_; }
    /// path() + "/" + name.
    std::string file(std::string_view name) const;
    /// Writes a file (creating directories on the way).
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;

private:
    std::string path_;
};

}  // namespace mx::test
