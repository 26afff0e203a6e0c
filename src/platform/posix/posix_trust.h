// What a process with rights may believe of a file or folder, and how the frame's files are
// opened: the one rule that every reader and writer of the platform asks. Which file is read is
// the caller's business.
#pragma once

#include "platform/platform.h"

#include <sys/stat.h>

namespace spylerom::platform {

// Whether an entry could only have been changed by the running account or root: owned by one of
// them and writable by nobody else. A folder on the way may be everyone's if it is sticky and
// root's (/tmp): no one else can then rename or remove what is ours in it.
bool ownedSafely(const struct stat& st, bool onTheWay);
// Whether the process runs with rights (root, or a caller's rights it lacks): then only what
// passes the trust rule is believed or written to.
bool runsWithRights();
// The walk behind trustedPath, whatever the rights: path and every folder and link on its way
// must be the running account's or root's and writable by nobody else. With writeInto, path is
// a folder to make or write a file in, and may be root's and sticky (/tmp) as a folder on the way
// may: no one else can then replace what is made in it.
bool walkTrusted(const std::string& path, bool writeInto, Error& err);
// Opens path with flags, never following a final link and never waiting (a FIFO), and keeps it
// open only when it is a regular file: a link gives -1 with code 1921 (cannot resolve), a FIFO,
// a device or a folder code 87 (invalid parameter), each with a message that says what it is.
// Other failures give the system's error.
int openRegularFile(const std::string& path, int flags, Error& err, mode_t mode = 0);
// Whether a file may be written into the folder that holds path: always for an ordinary
// process; with rights only when that folder passes walkTrusted for writing into.
bool writableFolderFor(const std::string& path, Error& err);

} // namespace spylerom::platform
