#include "worktables/text_import.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/text.h"

namespace vq::worktables {
namespace {

constexpr std::size_t longest_name = 249;
constexpr std::size_t chunk_size = 1 << 20;

// Hands out reads of at most `limit` bytes, each ending after a line feed
// when one comes first.
class LineReader {
 public:
  LineReader(DiskFile& file, std::size_t limit, ErrorHandler& errors)
      : file_(file), limit_(limit), errors_(errors) {}

  // False at the end of the file, and where a read of it failed.
  bool next(std::string& read) {
    read.clear();
    while (read.size() < limit_) {
      if (position_ == held_ && !refill()) {
        // A line that could not be read to its end is not taken.
        if (failed_) read.clear();
        break;
      }
      std::size_t wanted = std::min(limit_ - read.size(), held_ - position_);
      const char* start = buffer_.get() + position_;
      const void* newline = std::memchr(start, '\n', wanted);
      std::size_t taken = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1 : wanted;
      read.append(start, taken);
      position_ += taken;
      if (newline) break;
    }
    return !read.empty();
  }

 private:
  bool refill() {
    // Taken once and never cleared: only the bytes read are ever looked at.
    // A short file takes no more than it needs.
    if (!buffer_) {
      capacity_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(file_.size(), 4096, chunk_size));
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    DiskFile::Read got = file_.read_some(offset_, buffer_.get(), capacity_);
    // What a failing read got is taken first: the failure is reported
    // where the reading comes to it.
    if (got.failed && got.bytes == 0) {
      got = file_.read_at(offset_, buffer_.get(), capacity_, errors_);
      failed_ = got.failed;
    }
    held_ = got.bytes;
    offset_ += got.bytes;
    position_ = 0;
    return got.bytes > 0;
  }

  DiskFile& file_;
  std::size_t limit_;
  ErrorHandler& errors_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t held_ = 0;
  std::size_t position_ = 0;
  std::uint64_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace

std::string completed_text_file_name(std::string_view name) {
  std::string file(alltrim(name));
  std::size_t separator = file.find_last_of("/\\");
  std::size_t dot = file.rfind('.');
  bool has_extension = dot != std::string::npos && dot != 0 &&
                       (separator == std::string::npos || dot > separator);
  if (!has_extension) file += ".txt";
  return file;
}

bool append_from_text(Workspace& ws, std::string_view file_name) {
  Table* table = ws.current();
  if (table == nullptr) return false;
  std::string name = completed_text_file_name(file_name);
  DiskFile file;
  if (name.size() > longest_name || !file.open(name, DiskFile::Mode::read_only)) {
    raise(ws.errors(), io_error(101, "file open error", "file '" + name + "'"));
    return false;
  }

  std::size_t record = 0;
  for (std::size_t i = 0; i < table->field_count(); ++i) record += static_cast<std::size_t>(table->field(i).width);
  std::size_t read_size = record + 2 * table->field_count() + 1024;
  LineReader reader(file, read_size - 1, ws.errors());

  std::string read;
  while (reader.next(read)) {
    std::size_t length = read.find('\0');
    if (length == std::string::npos) length = read.size();
    while (length > 0 && (read[length - 1] == '\r' || read[length - 1] == '\n' || read[length - 1] == '\x1a'))
      --length;
    read.resize(length);
    read.resize(std::max(length, record), ' ');
    if (!table->append_blank()) break;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < table->field_count(); ++i) {
      auto width = static_cast<std::size_t>(table->field(i).width);
      table->replace_text(i, std::string_view(read).substr(offset, width));
      offset += width;
    }
  }
  return true;
}

}  // namespace vq::worktables
