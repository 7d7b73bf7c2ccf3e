// Names for files the window makes in the current folder, by the local time.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The local time as YYYYMMDD-HHMMSS.
std::string local_time_stamp();

// "quelm-YYYYMMDD-HHMMSS.EXTENSION", or with "-2", "-3"... when that name is taken.
std::string unused_name_by_time(std::string_view extension);

}  // namespace host
