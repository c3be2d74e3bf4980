// Room on the disk that growing files set aside ahead of their writes.
//
// The table layer sets room aside ahead of a growing table, so that writes
// waiting in memory cannot fail later for want of space (see
// worktables/disk_file.h).  That room must never be the reason another
// write fails: a writer that finds the disk full asks for it back first,
// and tries once more, before it reports the failure.
#pragma once

#include <cerrno>
#include <string_view>

namespace vq {

// Whoever sets room aside says here how it is given back: the function
// returns true when it gave back any.
void set_room_keeper(bool (*give_back_all)());
// True when some room was given back, so that a write that found the disk
// full is worth trying again.
bool ask_for_room_back();
// Whether a write or a setting-aside that failed with this errno may
// succeed once room held elsewhere is given back.
inline bool for_want_of_room(int error) { return error == ENOSPC || error == EDQUOT; }

// Writes all the bytes at the descriptor's position, asking for room back
// when the disk is full.  False when they could not all be written (errno
// tells why).
bool write_all(int fd, std::string_view bytes);

}  // namespace vq
