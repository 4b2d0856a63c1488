// Archives made and read by Info-ZIP zip and unzip.
#include "support/archives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/e2e.h"

void MakeZip(const std::string& archive, const ArchiveMembers& members, const std::string& options) {
    std::string staging = archive + ".members";
    std::filesystem::remove_all(staging);
    std::string names;
    for (const auto& [name, bytes] : members) {
        WriteHostFile(staging + "/" + name, bytes);
        names += " " + Quoted("./" + name);  // so a name starting with "-" is no option
    }
    std::string command = "cd " + Quoted(staging) + " && zip -q -X -m " + options + " " + Quoted(archive) + names;
    int status = std::system(command.c_str());
    std::filesystem::remove_all(staging);
    ASSERT_EQ(status, 0) << command;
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
    return ShellOutput("unzip -p " + Quoted(archive) + " " + Quoted(member));
}
