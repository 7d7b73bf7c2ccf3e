// Names for files the window makes in the current folder, by the local time, and claimed so that
// no other program's file is ever overwritten by one.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The local time as YYYYMMDD-HHMMSS.
std::string local_time_stamp();

// Claims `path` for a new file: creates it empty (with the umask's permission bits), only if no
// file has that name. When it is taken, "STEM-2.EXT", "STEM-3.EXT"... beside it. Returns the
// name claimed (to be written over atomically), or "" with `error` set.
std::string claim_free_name(const std::string& path, std::string& error);

// Claims "quelm-YYYYMMDD-HHMMSS.EXTENSION" in the current folder (or "...-2" and on when that
// name is taken, by a file already there or by another editor in the same second).
std::string claim_name_by_time(std::string_view extension, std::string& error);

}  // namespace host
