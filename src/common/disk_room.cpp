/*
 * Holds one registered room keeper and writes bytes in full, retrying after EINTR and after a
 * disk-full error that the keeper could relieve.
 */
#include "common/disk_room.h"

#include <unistd.h>

#include <cstddef>

namespace vq {
namespace {

bool (*room_keeper)() = nullptr;

}  // namespace

void set_room_keeper(bool (*give_back_all)()) { room_keeper = give_back_all; }

bool ask_for_room_back() { return room_keeper != nullptr && room_keeper(); }

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && for_want_of_room(errno) && ask_for_room_back()) continue;
    // A write of zero bytes counts as a failure, which keeps the loop from spinning.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vq
