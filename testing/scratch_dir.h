/*
 * Gives a test a private place on disk and the means to fill and inspect it. A ScratchDir owns its
 * folder from constructor to destructor; paths built with operator/ go to writeBytes() and
 * readBytes(), and listing() shows which names a step left behind.
 */
#pragma once
// A fresh, empty folder under the system's temporary folder for one test, removed with everything in
// it when the test ends.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo::testing {

class ScratchDir {
  public:
    ScratchDir() {
        std::random_device random;
        // create_directory() returns false when the name is already taken, so another number is
        // tried; a real failure throws.
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("zigzo-scores-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    // A copy would remove the same folder while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        // Give back write permission first, so that read-only leftovers can go too.
        std::filesystem::recursive_directory_iterator entry(path_, ignored), end;
        // Links are skipped because permissions() follows them and would change a target outside
        // the folder.
        for (; !ignored && entry != end; entry.increment(ignored))
            if (!entry->is_symlink(ignored))
                std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        ignored.clear();
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Names of everything in the folder, sorted.
    std::string listing() const {
        std::string names;
        std::vector<std::string> sorted;
        // Directory order is unspecified, hence the sort; subfolders appear by name only, without
        // their contents.
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            sorted.push_back(entry.path().filename().string());
        std::sort(sorted.begin(), sorted.end());
        for (const auto& name : sorted)
            names += name + "\n";
        return names;
    }

  private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace zigzo::testing
