// Archives made and read by Info-ZIP zip and unzip, the peer tools, so tests
// check the program against archives it did not write itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

using ArchiveMembers = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Runs zip in the host folder `folder` on its files `names`, making or
// updating the archive `archive` (a name in that folder, or a host path);
// `options` go to zip as well ("-m" moves the files in, "-0" stores them,
// "-9" packs hardest, "-X" leaves out the extra fields of their times and
// owners).
void ZipFilesIn(const std::string& folder, const std::string& archive, const std::vector<std::string>& names,
                const std::string& options = "");
// Makes the ZIP file `archive` (a host path) of the members, each written
// to a staging folder beside it and moved in without extra fields; `options`
// go to zip as well.
void MakeZip(const std::string& archive, const ArchiveMembers& members, const std::string& options = "");
// The member names as stored, in order; none when the archive cannot be read.
std::vector<std::string> ZipMembers(const std::string& archive);
// A member's bytes; empty when the archive or the member cannot be read.
std::string ZipMember(const std::string& archive, const std::string& member);
