// File helpers shared by the store and the credentials: private directories, atomic private writes,
// bounded reads, and setting an unusable file aside under a new name (nothing is ever deleted).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace sk::storefiles {

// Creates the directory and its missing parents; directories created here are readable by the user only.
Status ensurePrivateDirectory(const std::filesystem::path& directory);

// Writes the whole file or nothing: a temporary file (mode 0600) is written, flushed to disk and renamed
// over `file`, then the directory entry is flushed too.
Status writePrivateFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file of at most maxBytes.
Result<std::string> readFileBounded(const std::filesystem::path& file, size_t maxBytes);

// Narrows the file's permissions to the user (0600) when they are wider. Returns true when it changed them.
Result<bool> restrictToUser(const std::filesystem::path& file);

// Renames `file` (and its companions with the given suffixes, e.g. "-wal") to
// "<file>.<reason>-<UTC time>[-n]" so that it is kept for inspection. Returns the new name of `file`.
Result<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string_view reason,
                                        std::initializer_list<std::string_view> companionSuffixes = {});

}  // namespace sk::storefiles
