/*
 * Deletes working-directory files by name or glob pattern, skipping directories and files without
 * write bits, and bumps a process-wide counter for each file removed.
 */
#include "common/erase.h"

#include <dirent.h>
#include <limits.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vq {

bool is_read_only(const std::string& path) {
  struct stat info {};
  // Tests permission bits rather than calling access(), so the answer is the same for root.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

namespace {
std::uint64_t change_count = 0;
}  // namespace

std::uint64_t file_changes() { return change_count; }
void note_file_change() { ++change_count; }

std::string full_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string base(cwd);
  // Keeps the slash from doubling: a working directory of "/" and a name "a" give "/a".
  if (base != "/") base += '/';
  return base + path;
}

namespace {

// A directory is never erased, and neither is a read-only file.
void erase_one(const std::string& name) {
  struct stat info {};
  // A name that lstat cannot see is passed over.
  if (::lstat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || is_read_only(name)) return;
  if (::unlink(name.c_str()) == 0) note_file_change();
}

}  // namespace

void erase_files(std::string_view name_or_pattern) {
  std::string pattern(name_or_pattern);
  if (pattern.find_first_of("*?[") == std::string::npos) {
    erase_one(pattern);
    return;
  }
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return;
  std::vector<std::string> matches;
  // Matches are gathered before any unlink so the directory walk is not disturbed; FNM_PERIOD
  // keeps wildcards from matching a leading dot.
  while (dirent* entry = ::readdir(dir))
    if (::fnmatch(pattern.c_str(), entry->d_name, FNM_PERIOD) == 0) matches.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : matches) erase_one(name);
}

}  // namespace vq
