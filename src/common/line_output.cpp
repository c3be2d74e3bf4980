#include "common/line_output.h"

#include "common/disk_room.h"
#include "common/erase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace vq {
LineOutput::~LineOutput() { close_target(); }

void LineOutput::close_target() {
  if (target_ >= 0) ::close(target_);
  target_ = -1;
}

void LineOutput::set_printer_target(const std::string& file_name) {
  close_target();
  std::string path = full_path(file_name);
  int fd = is_read_only(path) ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    printer_on_ = false;
    raise(errors_, io_error(101, "file open error", "file '" + path + "'"));
    return;
  }
  target_ = fd;
  target_path_ = path;
}

void LineOutput::line(std::string_view text) {
  if (console_on_ && console_) console_(text);
  if (!printer_on_ || target_ < 0) return;
  std::string bytes = "\r\n";
  bytes.append(text);
  if (write_all(target_, bytes)) return;
  // A line the file lacks is reported, never passed over in silence.
  // Going on, the file is given up like one that could not be opened:
  // printer output is off, so that a full disk costs one error per file,
  // not one per line, and no later line lands after a gap.
  std::string path = target_path_;
  printer_on_ = false;
  close_target();
  raise(errors_, io_error(103, "file write error", "file '" + path + "'"));
}

}  // namespace vq
