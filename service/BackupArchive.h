// A backup as one tar file, for the service's backup and restore routes:
// the same files a backup folder holds (live.tzv, preset-01.tzv ...
// preset-20.tzv, amplifier.json), through libarchive.
#pragma once

#include <map>
#include <string>

namespace service
{
using BackupFiles = std::map<std::string, std::string>; // file name -> bytes

// A ustar archive of the files, each at the top level.
std::string tarOf (const BackupFiles& files);

// The files of an archive: only the backup's own names are taken (at the top
// level or in one folder); anything else, a file past `maxFileBytes` or an
// archive that can't be read is an error, and nothing is returned then.
bool filesOfTar (const std::string& archive, BackupFiles& files, std::string& error);

constexpr size_t maxFileBytes = 64 * 1024;
} // namespace service
