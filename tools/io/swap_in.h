// Putting a staged output in its target's place inside one folder held by
// handle (output.h). Where the file system has renameat2's RENAME_NOREPLACE
// and RENAME_EXCHANGE, the new one goes in with one atomic call: moved in
// when nothing stands there, exchanged with the old one otherwise, so the
// old one is then at the staged name. Where it has not (FUSE, NFS and some
// overlays answer EINVAL), plain calls in an order in which every step
// leaves the old output under its own name or under a visible
// "NAME.old-PID-N" beside it:
//
// - a file: the old one is hard-linked aside under that visible name and
//   checked there, the name is checked to hold that same file still, and
//   the new one is renamed over the old in one step; the name never lacks
//   the old or the new one. A file put in the old one's place before the
//   check stops the swap; one written into the old file is seen in the
//   aside when it is looked at again (removeOwnOutput).
// - a folder: the old one is moved to the visible name, the new one moved
//   into its place (the name is empty between the two renames), and the
//   old one looked at again there.
//
// Nothing here removes anything; what is put aside is the caller's to look
// at. Calls only the system; failures return false with errno set.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Moves from to to in dirFd unless something stands at to (EEXIST then):
// RENAME_NOREPLACE, or without it a hard link and an unlink for a file,
// and a look and a rename for a folder.
bool moveNoReplace(int dirFd, const char* from, const char* to);

// Exchanges a and b in dirFd atomically; false with errno (EINVAL, ENOSYS:
// the file system cannot).
bool exchangeIn(int dirFd, const char* a, const char* b);

// The visible name an old output named name is put aside under without an
// exchange, "NAME.old-PID-N" (NAME cut so the whole fits in a name).
std::string asideName(const std::string& name);

// Why the old one, put aside at asideName in dirFd, may not be replaced
// (the guard's refusal), or empty when it may.
using OldCheck = std::function<std::string(const std::string& aside)>;

// Puts the staged file temp in name's place without an exchange, the old
// one linked aside and checked by check first (see above); *aside is where
// the old one is then. False with *refusal set when check refused (nothing
// changed), or with errno when a call failed (the old one is back under
// name and nothing is aside).
bool replaceFileWithoutExchange(int dirFd, const std::string& temp, const std::string& name, const OldCheck& check,
                                std::string* aside, std::string* refusal);

// The same for a staged folder. When the new one cannot be moved in, the
// old one is moved back; should that fail too, *aside (not empty) says
// where the old one stays.
bool replaceFolderWithoutExchange(int dirFd, const std::string& temp, const std::string& name, std::string* aside);

// The names in dirFd that a run which ended without cleaning up left
// beside name: its staged temporaries (".NAME.tmp-PID-N") and its old
// outputs put aside ("NAME.old-PID-N"), of processes no longer running.
std::vector<std::string> leftoversBeside(int dirFd, const std::string& name);

// The hidden name a temporary of name is staged under, ".NAME.tmp-PID-N"
// (NAME cut to a few dozen bytes, so the temporary of a 255-byte name still fits).
std::string temporaryName(const std::string& name);

// The first bytes of name, never cutting a UTF-8 character in two.
std::string cutName(const std::string& name, size_t bytes);
