// A temporary directory for tests that use real files; removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace sk::test {

class TempDir {
public:
    // Creates a fresh directory under the system's temporary directory.
    explicit TempDir(const std::string& prefix = "skirmish-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The whole contents of a file ("" when it cannot be read).
std::string readWholeFile(const std::filesystem::path& file);
// Replaces a file's contents.
void writeWholeFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace sk::test
