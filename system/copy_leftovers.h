#pragma once
// The copies that a rewrite of a shared file edits beside it, and what writers that were killed
// while they edited one left behind.

#include <chrono>
#include <filesystem>
#include <string>

// The name pattern of a copy, for mkostemp: "<file>.saving-XXXXXX". The settings library, while
// it writes a copy, adds its lock "<copy>.lock" and its own "<copy>.XXXXXX".
std::string copyNameTemplate(const std::filesystem::path& file);

// Removes the copies, the settings library's files of a copy and its copy locks that lie beside
// the file, are at least minAge old and that no running writer holds. Other files are left
// alone: a name that only looks like a copy ("<file>.backup") is not one.
void removeLeftoverCopies(const std::filesystem::path& file, std::chrono::milliseconds minAge);
