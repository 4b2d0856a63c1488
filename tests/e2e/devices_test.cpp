// Names of DOS devices in the shipped archivers: members and archives named
// so are refused inside the DOS view, and host files named so are left alone.
#include <gtest/gtest.h>

#include <string>

#include "support/archives.h"
#include "support/e2e.h"

TEST(DeviceNames, TheArchiversNeitherWriteNorTakeThem) {
    DriveTree tree;
    tree.AddDrive('C');
    // An extension does not hide a device name and case does not matter, so CON.GB and nul.sav
    // cover both. The host would accept either as an ordinary file.
    MakeZip(tree.Host('C', "GAME.ZIP"),
            {{"CON.GB", "image named like the console"}, {"nul.sav", "save named like the null device"}});
    tree.Write('C', "GAME.GB", "a cart");
    tree.Write('C', "AUX.GB", "a host file named like a device");
    RunOptions options;
    options.HostCwd = tree.Host('C');

    options.Args = {"GAME.ZIP"};
    RunResult unzip = RunHeadless(tree, BuiltProgram("pkunzip"), options);
    EXPECT_EQ(unzip.ExitCode, 1) << unzip.Stdout << unzip.Stderr;
    EXPECT_NE(unzip.Stdout.find("Refusing: CON.GB"), std::string::npos) << unzip.Stdout;
    EXPECT_NE(unzip.Stdout.find("Refusing: nul.sav"), std::string::npos) << unzip.Stdout;

    // Here the archive itself is the device name, while GAME.GB is a good input; -m moves files,
    // so a refusal must also leave the source in place.
    options.Args = {"-mex", "NUL.ZIP", "GAME.GB"};
    RunResult toDevice = RunHeadless(tree, BuiltProgram("pkzip"), options);
    EXPECT_NE(toDevice.ExitCode, 0);
    options.Args = {"-mex", "GAME.ZIP", "AUX.GB"};
    RunResult fromDevice = RunHeadless(tree, BuiltProgram("pkzip"), options);
    EXPECT_NE(fromDevice.ExitCode, 0);

    EXPECT_EQ(tree.Read('C', "GAME.GB"), "a cart");
    EXPECT_EQ(tree.Read('C', "AUX.GB"), "a host file named like a device");
    // The refused AUX.GB did not get in, and the two members already there were kept.
    EXPECT_EQ(ZipMembers(tree.Host('C', "GAME.ZIP")), (std::vector<std::string>{"CON.GB", "nul.sav"}));
    // The full listing also catches an extracted CON.GB or nul.sav, a NUL.ZIP, or a leftover
    // temporary file.
    EXPECT_EQ(tree.List('C'), (std::vector<std::string>{"AUX.GB", "GAME.GB", "GAME.ZIP"}));
}
