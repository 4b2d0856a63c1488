// Writing files so that no one ever sees half of one: the data goes to a
// hidden temporary sibling that is renamed into place only when complete.
#pragma once

#include <string>
#include <string_view>

struct TempFile {
    std::string Path;
    int Fd = -1;
};

// Creates a temporary file in the host folder `folder` ("" for the working
// directory). Its name is no valid DOS name, so the DOS view never lists
// it; the file is locked for as long as it is in use, which is how a later
// run tells one that a killed run left behind; such a leftover is removed
// when its name is next wanted.
// Until it is renamed or discarded it is removed on SIGINT, SIGTERM, SIGHUP
// and SIGBUS (a mapped file cut short). On failure returns false with errno set.
bool CreateTempSibling(const std::string& folder, TempFile& temp);
// Writes all of the bytes; false with errno set.
bool WriteAll(int fd, const void* data, std::size_t size);
// Closes and removes the file.
void DiscardTemp(TempFile& temp);
// Renames the finished file (after an optional fsync) to `to` and closes
// it. `replace` false never replaces an existing file (fails with EEXIST),
// even one that appeared meanwhile. False with errno set; the file is then
// still to be discarded, unless it was already renamed (Path empty).
bool FinishTemp(TempFile& temp, const std::string& to, bool replace, bool sync);
// Makes the folder's entries (a rename) durable.
bool SyncFolder(const std::string& folder);

std::string FolderOf(const std::string& hostPath);  // "" for a bare name
std::string BaseNameOf(const std::string& hostPath);
// Permission bits a newly created file gets here (0666 less the umask).
unsigned NewFileMode();
// The length of the well-formed UTF-8 sequence at `s[i]` (a byte of 0x80
// or more), or 0 where the bytes are none: overlong forms, UTF-16
// surrogates and code points past U+10FFFF are not.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);
// A name as the terminal may show it: well-formed UTF-8 stays; control
// characters (C1 included) and stray bytes are written as \xNN.
std::string PrintableName(const std::string& name);
