// Archives made and read by Info-ZIP zip and unzip.
#include "support/archives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/e2e.h"

// Drives the zip and unzip commands through the shell. MakeZip writes its members to a staging
// folder and has ZipFilesIn pack them from there; ZipMembers and ZipMember take unzip's captured
// output, which is why a failed read looks like an empty one. Paths and names pass through Quoted,
// while `options` is pasted in bare so that it can hold several switches.
void ZipFilesIn(const std::string& folder, const std::string& archive, const std::vector<std::string>& names,
                const std::string& options) {
    std::string command = "cd " + Quoted(folder) + " && zip -q " + options + " " + Quoted(archive);
    for (const std::string& name : names) command += " " + Quoted("./" + name);  // so "-x" is no option
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void MakeZip(const std::string& archive, const ArchiveMembers& members, const std::string& options) {
    std::string staging = archive + ".members";
    std::filesystem::remove_all(staging);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : members) {
        WriteHostFile(staging + "/" + name, bytes);
        names.push_back(name);
    }
    // Zip runs inside the staging folder, so `archive` must be an absolute path: a relative one
    // would be resolved there.
    ZipFilesIn(staging, archive, names, "-X -m " + options);
    std::filesystem::remove_all(staging);
}

std::vector<std::string> ZipMembers(const std::string& archive) {
    std::vector<std::string> names;
    std::string out = ShellOutput("unzip -Z1 " + Quoted(archive) + " 2>/dev/null"), line;
    for (char c : out) {
        if (c != '\n') {
            line += c;
        } else {
            names.push_back(line);
            line.clear();
        }
    }
    return names;
}

std::string ZipMember(const std::string& archive, const std::string& member) {
    return ShellOutput("unzip -p " + Quoted(archive) + " " + Quoted(member) + " 2>/dev/null");
}
