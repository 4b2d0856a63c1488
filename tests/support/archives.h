// Archives made and read by Info-ZIP zip and unzip, the peer tools, so tests
// check the program against archives it did not write itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

using ArchiveMembers = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Makes the ZIP file `archive` (a host path) of the members, each written
// to a staging folder beside it and moved in; `options` go to zip as well
// ("-0" stores without compressing).
void MakeZip(const std::string& archive, const ArchiveMembers& members, const std::string& options = "");
// The member names as stored, in order; none when the archive cannot be read.
std::vector<std::string> ZipMembers(const std::string& archive);
// A member's bytes.
std::string ZipMember(const std::string& archive, const std::string& member);
