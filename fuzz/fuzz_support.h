// What the unit fuzz targets share: taking a case apart from the fuzzer's
// bytes, failing so that libFuzzer keeps the input, a scratch directory for
// the targets that need files, and a table file written byte by byte without
// the table layer, so that what is under test reads tables it did not write.
//
// A target built without libFuzzer (replay_main.cpp) runs the same code over
// its corpus, so every input once found stays a regression test.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vq::fuzz {

// Reads a case out of the fuzzer's bytes; past the end every read gives
// zeros or nothing, so any input is a case.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return empty() ? 0 : size_ - at_; }

  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::uint64_t u64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{byte()} << (8 * i);
    return value;
  }
  std::string take(std::size_t n) {
    n = std::min(n, left());
    std::string piece(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return piece;
  }
  // A piece of its own length: one length byte, then the bytes.
  std::string piece() { return take(byte()); }
  // Up to the next `end` byte (dropped) or the end of the input.
  std::string until(char end) {
    std::string piece;
    while (!empty()) {
      char c = static_cast<char>(data_[at_++]);
      if (c == end) break;
      piece += c;
    }
    return piece;
  }
  std::string rest() { return take(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Bytes as C escapes, for messages.
inline std::string shown(std::string_view bytes, std::size_t most = 200) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > most) out += std::string("...(") + std::to_string(bytes.size()) + " bytes)";
  return out + "\"";
}

// A wrong result: says what, then aborts, so that libFuzzer keeps the input
// (and a replay fails).
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

// The checks: `what` is only worked out when the check fails, since the
// targets check every byte of what they read.
#define FUZZ_EXPECT(ok, what)          \
  do {                                 \
    if (!(ok)) ::vq::fuzz::fail(what); \
  } while (0)

#define FUZZ_EXPECT_EQUAL(got, wanted, what)                                                   \
  do {                                                                                         \
    if (!((got) == (wanted)))                                                                  \
      ::vq::fuzz::fail(std::string(what) + ": got " + ::vq::fuzz::shown(got) + ", expected " + \
                       ::vq::fuzz::shown(wanted));                                             \
  } while (0)

// Makes a fresh directory the working directory, once per process; the
// targets that need files keep them there, each input overwriting the last.
// It is made in $TMPDIR when that is set (fuzz/run.sh points it into a
// directory it removes afterwards: libFuzzer ends without running exit
// handlers), else in memory where there is such a file system, since
// thousands of small files a second are written and replaced.  Corpus paths
// given to the fuzzer must therefore be absolute.
inline void enter_scratch_dir() {
  static bool entered = [] {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = tmpdir != nullptr && *tmpdir != '\0'        ? tmpdir
                          : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                      : "/tmp";
    pattern += "/vq-fuzz.XXXXXX";
    const char* path = ::mkdtemp(pattern.data());
    if (path == nullptr || ::chdir(path) != 0) fail("cannot make a scratch directory");
    static std::string removed_at_exit = path;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return true;
  }();
  (void)entered;
}

// Plain reads and writes: a file stream takes a buffer of its own each
// time, which the sanitizers make cost more than the case.
inline std::string read_whole_file(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0) bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  ::close(fd);
  return bytes;
}

inline void write_whole_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot write " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// One field of a table file written by dbf_image().
struct FieldSpec {
  std::string name;  // as the descriptor holds it
  char type = 'C';
  int width = 1;
  int decimals = 0;
};

// The bytes of a table file: header, descriptors, 0x0D, the records (each
// given without its deletion flag, which is a blank).  Byte 31 is 1, the date
// a fixed one; nothing after the last record.
inline std::string dbf_image(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records) {
  std::size_t header_length = 32 * fields.size() + 33;
  std::size_t record_length = 1;
  for (const FieldSpec& f : fields) record_length += static_cast<std::size_t>(f.width);
  std::string out(header_length, '\0');
  auto put = [&](std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
  };
  out[0] = 0x03;
  put(1, 126, 1);
  put(2, 12, 1);
  put(3, 12, 1);
  put(4, static_cast<std::uint32_t>(records.size()), 4);
  put(8, static_cast<std::uint32_t>(header_length), 2);
  put(10, static_cast<std::uint32_t>(record_length), 2);
  out[31] = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::size_t d = 32 + 32 * i;
    const FieldSpec& f = fields[i];
    std::memcpy(&out[d], f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    out[d + 11] = f.type;
    if (f.type == 'C') {
      put(d + 16, static_cast<std::uint32_t>(f.width & 0xFF), 1);
      put(d + 17, static_cast<std::uint32_t>(f.width >> 8), 1);
    } else {
      put(d + 16, static_cast<std::uint32_t>(f.width), 1);
      put(d + 17, static_cast<std::uint32_t>(f.decimals), 1);
    }
  }
  out[header_length - 1] = 0x0D;
  for (const std::string& record : records) {
    std::string r = " " + record;
    r.resize(record_length, ' ');
    out += r;
  }
  return out;
}

}  // namespace vq::fuzz
