// The DOS view: drives and their mapping, names in any case and cut to 8.3,
// nothing reachable above a drive's root, read-only and CD-ROM rules held by
// the layer itself, deterministic searches, handles and devices.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos.h"
#include "support/unit.h"

namespace fs = std::filesystem;

namespace {

// The marker tells a file that cannot be opened from an empty one. At most 256 bytes are read, so
// it suits only the short contents used here.
std::string ReadDos(const std::string& path) {
    int h = -1;
    if (DosOpen(path, OpenRead, h) != DosOk) return "<absent>";
    char buffer[256];
    std::size_t done = 0;
    DosRead(h, buffer, sizeof buffer, done);
    DosClose(h);
    return std::string(buffer, done);
}

int WriteDos(const std::string& path, const std::string& bytes) {
    int h = -1;
    // Any result but zero is a DOS error and goes back to the caller with nothing left open.
    if (int e = DosCreate(path, h)) return e;
    std::size_t done = 0;
    int e = DosWrite(h, bytes.data(), bytes.size(), done);
    DosClose(h);
    return e;
}

// A search that fails at the start also gives an empty list, so tests that care about the error
// call DosFindFirst themselves.
std::vector<std::string> Search(const std::string& pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    DosSearch s;
    for (int e = DosFindFirst(pattern, mask, s); e == DosOk; e = DosFindNext(s)) names.push_back(s.Name);
    return names;
}

std::string HostCwd() { return fs::current_path().string(); }
// The working directory is reported with links resolved, so an expected folder has to be resolved
// as well before the two are compared.
std::string Canonical(const std::string& host) { return fs::canonical(host).string(); }

}  // namespace

using DosViewTest = DosTest;

TEST_F(DosViewTest, NamesAreFoundInAnyCaseExactCaseFirst) {
    Tree.Write('C', "Games/Tetris.Zip", "tetris");
    Tree.Write('C', "a.gb", "lower");
    Tree.Write('C', "A.GB", "upper");
    EXPECT_EQ(ReadDos("c:\\GAMES\\tetris.zip"), "tetris");
    EXPECT_EQ(ReadDos("C:\\a.gb"), "lower");
    EXPECT_EQ(ReadDos("C:\\A.GB"), "upper");
    // Capitals come before small letters in byte order, so A.GB is taken and not a.gb.
    EXPECT_EQ(ReadDos("C:\\a.Gb"), "upper");  // no exact match: the first in byte order
    std::uint8_t a = 0;
    ASSERT_EQ(DosGetAttributes("C:\\games", a), DosOk);
    EXPECT_EQ(a, AttrDirectory);
    ASSERT_EQ(ChDir("C:\\GAMES"), DosOk);
    EXPECT_EQ(GetDir(0), "C:\\Games");  // the case the host has
}

TEST_F(DosViewTest, NamesAreCutAsDosCutsThemAndNewFilesKeepTheWrittenCase) {
    ASSERT_EQ(WriteDos("C:\\LongFileName.Text", "x"), DosOk);
    // The name is cut to eight characters and the extension to three, with the case left as
    // written. The longer name read next is cut to the same LONGFILE.TEX and so finds this file.
    EXPECT_TRUE(Tree.Exists('C', "LongFile.Tex"));
    EXPECT_EQ(ReadDos("C:\\LONGFILEXYZ.TEXTUAL"), "x");
    // A dot with nothing behind it is dropped.
    ASSERT_EQ(WriteDos("C:\\Trail.", "y"), DosOk);
    EXPECT_TRUE(Tree.Exists('C', "Trail"));
    ASSERT_EQ(DosMakeDir("C:\\NewDir"), DosOk);
    // The folder is found in another case, and the file must go into it without a second "newdir"
    // appearing on the host.
    ASSERT_EQ(WriteDos("C:\\newdir\\Save.Sav", "z"), DosOk);
    EXPECT_EQ(Tree.List('C', "NewDir"), std::vector<std::string>{"Save.Sav"});
}

// A name holding a character DOS forbids, or a second dot, is refused even
// where the host has a file of that very name: nothing opens it, creates
// it or lists it.
TEST_F(DosViewTest, ForbiddenNamesAreRefusedWhereTheHostHasThem) {
    std::vector<std::string> names = {"A.B.GB", "A B.GB"};
    for (char c : std::string("\"*+,:;<=>?[]|\x01\x1f\x7f")) names.push_back(std::string("A") + c + "B.GB");
    for (const std::string& name : names) {
        // The file is put on the host directly, since the DOS view would refuse to create it.
        WriteHostFile(Tree.Host('C', name), "host");
        int h = -1;
        EXPECT_EQ(DosOpen("C:\\" + name, OpenRead, h), ErrFileNotFound) << name;
        EXPECT_EQ(DosCreate("C:\\" + name, h), ErrFileNotFound) << name;
        // A create that got as far as the host file would have emptied it.
        EXPECT_EQ(Tree.Read('C', name), "host") << name;
    }
    EXPECT_EQ(Search("C:\\*.*", AttrAnyFile), std::vector<std::string>{});
}

TEST_F(DosViewTest, RefusedNamesAndMissingPathsGiveDosErrorNumbers) {
    Tree.Write('C', "GAMES/X.GB", "x");
    struct Case {
        const char* Path;
        int Error;
    } cases[] = {
        {"C:\\A+B.GB", ErrFileNotFound},
        {"C:\\A B\\X.GB", ErrPathNotFound},
        {"C:\\A;B\\X.GB", ErrPathNotFound},
        {"C:\\X*.GB", ErrFileNotFound},
        {"C:\\X?.GB", ErrFileNotFound},
        {"C:\\GAMES/X.GB", ErrFileNotFound},
        {"C:/GAMES\\X.GB", ErrPathNotFound},
        {"C:\\\\X.GB", ErrPathNotFound},
        {"C:\\.GB", ErrFileNotFound},
        {"C:\\A.B.GB", ErrFileNotFound},
        {"C:\\X\x01.GB", ErrFileNotFound},
        {"C:\\NOPE\\X.GB", ErrPathNotFound},
        {"C:\\GAMES\\NOPE.GB", ErrFileNotFound},
        {"C:\\GAMES\\X.GB\\Y", ErrPathNotFound},
        {"Q:\\X.GB", ErrInvalidDrive},
        {"1:\\X.GB", ErrInvalidDrive},
        {"", ErrFileNotFound},
        {"C:\\GAMES\\X.GB ", ErrFileNotFound},
    };
    // The error tells which part of the path failed: a bad or missing folder gives "path not
    // found", the last name "file not found", and an unmapped or invalid drive its own number. A
    // slash is not a separator but a forbidden character, so in C:\GAMES/X.GB it spoils the last
    // name and in C:/GAMES\X.GB a folder.
    for (const Case& c : cases) {
        int h = -1;
        EXPECT_EQ(DosOpen(c.Path, OpenRead, h), c.Error) << c.Path;
    }
    EXPECT_EQ(ReadDos("C:\\GAMES\\.\\X.GB"), "x");
    EXPECT_EQ(DosChangeDir("C:\\NOPE"), ErrPathNotFound);
    EXPECT_EQ(DosChangeDir("C:\\GAMES\\X.GB"), ErrPathNotFound);
    int h = -1;
    // A folder cannot be opened as a file, nor replaced by one in the create below. Mode 7 is
    // refused for the mode itself, although the file is there.
    EXPECT_EQ(DosOpen("C:\\GAMES", OpenRead, h), ErrAccessDenied);
    EXPECT_EQ(DosOpen("C:\\GAMES\\X.GB", 7, h), ErrInvalidAccess);
    EXPECT_EQ(DosCreate("C:\\NOPE\\NEW.GB", h), ErrPathNotFound);
    EXPECT_EQ(DosCreate("C:\\GAMES", h), ErrAccessDenied);
}

TEST_F(DosViewTest, NothingIsReachableAboveADriveRoot) {
    DriveTree outside;
    std::string secret = outside.AddDrive('X');
    outside.Write('X', "SECRET.TXT", "secret");
    outside.Write('X', "DIR/INNER.TXT", "inner");
    Tree.MakeDir('C', "GAMES");
    // Three links are set up: one to a folder outside the drive, one to a folder within it and one
    // to a single file outside. Each is treated differently below.
    fs::create_directory_symlink(secret, Tree.Host('C', "OUT"));
    fs::create_directory_symlink(Tree.Host('C', "GAMES"), Tree.Host('C', "INSIDE"));
    fs::create_symlink(outside.Host('X', "SECRET.TXT"), Tree.Host('C', "TOOL.EXE"));
    Tree.Write('C', "GAMES/G.GB", "g");
    // A folder beside the drive whose path begins with the drive's own.
    fs::create_directory(Tree.Host('C') + "2");
    // A check that only compared the beginnings of paths would take this folder for part of C:,
    // because its path is the drive's own with a "2" added.
    WriteHostFile(Tree.Host('C') + "2/NEAR.TXT", "near");
    fs::create_directory_symlink(Tree.Host('C') + "2", Tree.Host('C', "NEAR"));

    EXPECT_EQ(ReadDos("C:\\NEAR\\NEAR.TXT"), "<absent>");
    EXPECT_EQ(DosChangeDir("C:\\NEAR"), ErrPathNotFound);
    // The root has no parent to go to. The next path shows that the depth is followed along the
    // way: one step up from GAMES is allowed, the second is not.
    EXPECT_EQ(DosChangeDir("C:\\.."), ErrPathNotFound);
    EXPECT_EQ(DosChangeDir("C:\\GAMES\\..\\.."), ErrPathNotFound);
    // Leaving the drive is refused even where the rest of the path would name a way back in.
    EXPECT_EQ(ReadDos("C:\\..\\C\\GAMES\\G.GB"), "<absent>");
    EXPECT_EQ(ReadDos("C:\\OUT\\SECRET.TXT"), "<absent>");
    EXPECT_EQ(DosChangeDir("C:\\OUT"), ErrPathNotFound);
    EXPECT_EQ(ReadDos("C:\\INSIDE\\G.GB"), "g");
    // The links to outside folders are missing from the listing as well, so a program walking the
    // tree does not meet folders it cannot enter. The file link and the inner folder link stay.
    EXPECT_EQ(Search("C:\\*.*", AttrAnyFile), (std::vector<std::string>{"GAMES", "INSIDE", "TOOL.EXE"}));

    // A single file linked in from outside (a shipped tool) is read-only.
    EXPECT_EQ(ReadDos("C:\\TOOL.EXE"), "secret");
    std::uint8_t a = 0;
    ASSERT_EQ(DosGetAttributes("C:\\TOOL.EXE", a), DosOk);
    EXPECT_EQ(a, AttrArchive | AttrReadOnly);
    int h = -1;
    EXPECT_EQ(DosOpen("C:\\TOOL.EXE", OpenReadWrite, h), ErrAccessDenied);
    EXPECT_EQ(DosCreate("C:\\TOOL.EXE", h), ErrAccessDenied);
    // The refused calls must not have reached the file behind the link.
    EXPECT_EQ(outside.Read('X', "SECRET.TXT"), "secret");
    // Translation follows the same limits in both directions and answers with an empty string.
    EXPECT_EQ(DosHostPath("C:\\..\\X"), "");
    EXPECT_EQ(DosPathOfHost(outside.Host('X', "SECRET.TXT")), "");
}

TEST_F(DosViewTest, ReadOnlyFilesAndFoldersHoldEvenForRoot) {
    Tree.Write('C', "RO.CFG", "keep");
    Tree.Write('C', "NEW.CFG", "new");
    Tree.Write('C', "LOCKED/IN.TXT", "in");
    // The host does not hold root to these permission bits, so the calls below are refused only if
    // the layer looks at the bits itself.
    chmod(Tree.Host('C', "RO.CFG").c_str(), 0444);
    chmod(Tree.Host('C', "LOCKED").c_str(), 0555);

    std::uint8_t a = 0;
    ASSERT_EQ(DosGetAttributes("C:\\RO.CFG", a), DosOk);
    EXPECT_EQ(a, AttrArchive | AttrReadOnly);
    int h = -1;
    EXPECT_EQ(DosOpen("C:\\RO.CFG", OpenWrite, h), ErrAccessDenied);
    EXPECT_EQ(DosOpen("C:\\RO.CFG", OpenReadWrite, h), ErrAccessDenied);
    // The name in another case reaches the same file, so it is no way round the attribute.
    EXPECT_EQ(DosCreate("C:\\ro.cfg", h), ErrAccessDenied);
    EXPECT_EQ(DosErase("C:\\RO.CFG"), ErrAccessDenied);
    EXPECT_EQ(DosRename("C:\\RO.CFG", "C:\\OTHER.CFG"), ErrAccessDenied);
    // A replace ends in a host rename, which asks for no write permission on the target file; the
    // target's attribute has to be looked at separately.
    EXPECT_EQ(DosReplace("C:\\NEW.CFG", "C:\\RO.CFG"), ErrAccessDenied);
    EXPECT_EQ(ReadDos("C:\\RO.CFG"), "keep");

    ASSERT_EQ(DosGetAttributes("C:\\LOCKED", a), DosOk);
    EXPECT_EQ(a, AttrDirectory | AttrReadOnly);
    // The read-only attribute does not hide an entry: LOCKED is listed with the two files although
    // the mask asks for folders only.
    EXPECT_EQ(Search("C:\\*.*", AttrDirectory).size(), 3u);
    // A folder without write permission refuses changes to its entries, even the erasing of a file
    // that is itself writable.
    EXPECT_EQ(DosCreate("C:\\LOCKED\\NEW.TXT", h), ErrAccessDenied);
    EXPECT_EQ(DosMakeDir("C:\\LOCKED\\SUB"), ErrAccessDenied);
    EXPECT_EQ(DosErase("C:\\LOCKED\\IN.TXT"), ErrAccessDenied);
    EXPECT_EQ(Tree.List('C', "LOCKED"), std::vector<std::string>{"IN.TXT"});
}

TEST_F(DosViewTest, ACdromDriveReadsButNeverChanges) {
    Tree.AddDrive('D', true);
    Tree.Write('D', "GAMES/CART.GB", "cart");
    StartOn("");
    // Drives count from 0 for A: here, so 3 is D: and 2 is C:.
    EXPECT_TRUE(DosIsCdromDrive(3));
    EXPECT_FALSE(DosIsCdromDrive(2));
    EXPECT_EQ(ReadDos("D:\\GAMES\\CART.GB"), "cart");
    std::uint8_t a = 0;
    // The file is writable on the host; the read-only attribute comes from the drive alone.
    ASSERT_EQ(DosGetAttributes("D:\\GAMES\\CART.GB", a), DosOk);
    EXPECT_EQ(a, AttrArchive | AttrReadOnly);
    DosSearch s;
    ASSERT_EQ(DosFindFirst("D:\\*.*", AttrAnyFile, s), DosOk);
    EXPECT_EQ(s.Attributes, AttrDirectory);  // folders stay plain folders, so they list
    int h = -1;
    EXPECT_EQ(DosOpen("D:\\GAMES\\CART.GB", OpenReadWrite, h), ErrAccessDenied);
    EXPECT_EQ(DosCreate("D:\\GAMES\\NEW.GB", h), ErrAccessDenied);
    EXPECT_EQ(DosErase("D:\\GAMES\\CART.GB"), ErrAccessDenied);
    EXPECT_EQ(DosRename("D:\\GAMES\\CART.GB", "D:\\GAMES\\B.GB"), ErrAccessDenied);
    EXPECT_EQ(DosMakeDir("D:\\NEW"), ErrAccessDenied);
    EXPECT_EQ(Tree.List('D', "GAMES"), std::vector<std::string>{"CART.GB"});
    // The mapping is given back in the form it is set in, so the CD-ROM mark is not lost when it
    // is passed on.
    EXPECT_EQ(DosDriveMapping(), "C=" + Tree.Host('C') + ";D=" + Tree.Host('D') + ",cdrom");
}

TEST_F(DosViewTest, SearchesListValidNamesInOrderWithDotsFirst) {
    for (const char* f :
         {"b.zip", "A.ZIP", "c.Zip", "LongerName.zip", "two.dots.zip", ".hidden", "has space.zip", "NOEXT"})
        Tree.Write('C', std::string("GAMES/") + f, "12345");
    Tree.MakeDir('C', "GAMES/dir1");
    Tree.MakeDir('C', "GAMES/GAMES.ZIP");

    // Four of the host names are no valid 8.3 names and are left out: LongerName.zip,
    // two.dots.zip, .hidden and the one with a space. They are not listed in a cut form. The order
    // ignores case, which puts b.zip between A.ZIP and c.Zip.
    EXPECT_EQ(Search("C:\\GAMES\\*.*", AttrAnyFile),
              (std::vector<std::string>{".", "..", "A.ZIP", "b.zip", "c.Zip", "dir1", "GAMES.ZIP", "NOEXT"}));
    // A mask of 0 asks for plain files, so the folders and both dot entries go, GAMES.ZIP among
    // them.
    EXPECT_EQ(Search("C:\\GAMES\\*.*", 0), (std::vector<std::string>{"A.ZIP", "b.zip", "c.Zip", "NOEXT"}));
    EXPECT_EQ(Search("C:\\GAMES\\*.zip", AttrAnyFile),
              (std::vector<std::string>{"A.ZIP", "b.zip", "c.Zip", "GAMES.ZIP"}));
    // A pattern without a dot matches only names without an extension.
    EXPECT_EQ(Search("C:\\GAMES\\*", 0), (std::vector<std::string>{"NOEXT"}));
    EXPECT_EQ(Search("C:\\GAMES\\?.ZIP", 0), (std::vector<std::string>{"A.ZIP", "b.zip", "c.Zip"}));
    EXPECT_EQ(Search("C:\\*.*", AttrAnyFile), std::vector<std::string>{"GAMES"});  // a root has no dots

    ASSERT_EQ(ChDir("C:\\GAMES"), DosOk);
    DosSearch s;
    ASSERT_EQ(DosFindFirst("*.ZIP", 0, s), DosOk);
    EXPECT_EQ(s.Name, "A.ZIP");
    EXPECT_EQ(s.Size, 5u);
    EXPECT_EQ(s.Attributes, AttrArchive);
    // Removing the next match through the host, behind the search's back, tests that DosFindNext
    // looks at each entry again before giving it out.
    fs::remove(Tree.Host('C', "GAMES/b.zip"));
    ASSERT_EQ(DosFindNext(s), DosOk);
    EXPECT_EQ(s.Name, "c.Zip");  // gone since the search began: passed over
    EXPECT_EQ(DosFindNext(s), ErrNoMoreFiles);
    // A folder without a match gives the same error as the end of a search, while a missing folder
    // or drive has its own.
    EXPECT_EQ(DosFindFirst("*.SAV", AttrAnyFile, s), ErrNoMoreFiles);
    EXPECT_EQ(DosFindFirst("C:\\NOPE\\*.*", AttrAnyFile, s), ErrPathNotFound);
    EXPECT_EQ(DosFindFirst("Q:\\*.*", AttrAnyFile, s), ErrInvalidDrive);
}

TEST_F(DosViewTest, DrivesSelectOnlyWhenMappedAndKeepTheirOwnDirectories) {
    Tree.AddDrive('D');
    Tree.AddDrive('F');
    Tree.MakeDir('C', "GAMES/SUB");
    Tree.Write('C', "GAMES/FILE.TXT", "c-games");
    Tree.MakeDir('D', "X");
    StartOn("");
    EXPECT_EQ(DosGetDrive(), 2);
    // The answer is the number of drive letters, 26, whether or not the drive was taken. A caller
    // has to ask DosGetDrive to learn that Z:, and E: below, were refused.
    EXPECT_EQ(DosSelectDrive(25), 26);
    EXPECT_EQ(DosGetDrive(), 2);
    EXPECT_EQ(DosSelectDrive(4), 26);
    EXPECT_EQ(DosGetDrive(), 2);
    DosSelectDrive(5);
    EXPECT_EQ(DosGetDrive(), 5);
    EXPECT_TRUE(DosDriveMapped(3));
    EXPECT_FALSE(DosDriveMapped(4));

    ASSERT_EQ(ChDir("C:\\GAMES"), DosOk);
    EXPECT_EQ(DosGetDrive(), 2);
    // DosChangeDir sets only the directory D: remembers, while ChDir also makes the path's drive
    // current. The host's working directory follows the current drive, so it stays in GAMES until
    // ChDir("D:").
    ASSERT_EQ(DosChangeDir("D:\\X"), DosOk);
    EXPECT_EQ(DosGetDrive(), 2);  // 3Bh leaves the current drive
    EXPECT_EQ(HostCwd(), Canonical(Tree.Host('C', "GAMES")));
    ASSERT_EQ(ChDir("D:"), DosOk);
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(HostCwd(), Canonical(Tree.Host('D', "X")));
    EXPECT_EQ(GetDir(0), "D:\\X");
    // GetDir counts 0 for the current drive and 1 for A:, so 3 is C: here, unlike in
    // DosSelectDrive, where C: is 2.
    EXPECT_EQ(GetDir(3), "C:\\GAMES");
    // For the unmapped E: GetDir answers with a plain root and no error, whereas DosGetCurrentDir
    // refuses the drive. The latter also leaves out the letter and the leading backslash.
    EXPECT_EQ(GetDir(5), "E:\\");
    std::string dir;
    EXPECT_EQ(DosGetCurrentDir(3, dir), DosOk);
    EXPECT_EQ(dir, "GAMES");
    EXPECT_EQ(DosGetCurrentDir(5, dir), ErrInvalidDrive);
    EXPECT_EQ(ReadDos("C:FILE.TXT"), "c-games");  // relative to C:'s own directory
    // D: is current at this point, so SUB is looked up in the directory C: remembers, GAMES, and
    // the change makes C: current again.
    ASSERT_EQ(ChDir("C:SUB"), DosOk);
    EXPECT_EQ(GetDir(0), "C:\\GAMES\\SUB");

    EXPECT_EQ(ChDir("D:\\NOPE"), ErrPathNotFound);
    EXPECT_EQ(DosGetDrive(), 2);  // a failed change keeps drive and directory
    EXPECT_EQ(ChDir("E:\\"), ErrInvalidDrive);
    EXPECT_EQ(GetDir(0), "C:\\GAMES\\SUB");
    ASSERT_EQ(ChDir(".."), DosOk);
    EXPECT_EQ(GetDir(0), "C:\\GAMES");
    ASSERT_EQ(ChDir("\\"), DosOk);
    EXPECT_EQ(GetDir(0), "C:\\");
    EXPECT_EQ(HostCwd(), Canonical(Tree.Host('C')));
}

TEST_F(DosViewTest, APathsDriveIsItsLetterOrTheCurrentDrive) {
    Tree.AddDrive('D');
    StartOn("");
    ASSERT_EQ(ChDir("D:"), DosOk);
    const struct {
        const char* Path;
        int Drive;
    } cases[] = {{"C:\\GAMES", 2}, {"c:x.zip", 2}, {"z:", 25}, {"X.ZIP", 3}, {"\\GAMES", 3}, {"", 3}, {"1:X", -1}};
    // Only the letter counts, so "z:" gives 25 although no such drive is mapped. A path without a
    // letter belongs to the current drive, D:, and a sign that is no letter gives -1.
    for (const auto& c : cases) EXPECT_EQ(DosDriveOfPath(c.Path), c.Drive) << c.Path;
}

TEST_F(DosViewTest, StartsInTheHostWorkingDirectoryWhenItLiesInADrive) {
    Tree.MakeDir('C', "GAMEBOY/GAMES");
    Tree.AddDrive('D');
    Tree.MakeDir('D', "long folder name");
    fs::current_path(Tree.Host('C', "GAMEBOY/GAMES"));
    StartOn("");
    EXPECT_EQ(GetDir(0), "C:\\GAMEBOY\\GAMES");
    fs::current_path(Tree.Host('D'));
    StartOn("");
    EXPECT_EQ(GetDir(0), "D:\\");
    // This folder lies in D: but has no valid DOS name, so no DOS path can express it and the
    // start falls back to the root of C:.
    fs::current_path(Tree.Host('D', "long folder name"));
    StartOn("");
    EXPECT_EQ(GetDir(0), "C:\\");
    // The parent of the drive folders lies in none of them and leads to the same fallback.
    fs::current_path(Tree.Root);
    StartOn("");
    EXPECT_EQ(GetDir(0), "C:\\");

    // Nested drives: the longest root wins.
    setenv("CARTIX_DRIVES", ("C=" + Tree.Host('C') + ";G=" + Tree.Host('C', "GAMEBOY")).c_str(), 1);
    fs::current_path(Tree.Host('C', "GAMEBOY/GAMES"));
    // A new mapping needs a reset and a fresh start; until then the old one stays in use.
    DosReset();
    std::string message;
    ASSERT_TRUE(DosStartUp(message)) << message;
    EXPECT_EQ(GetDir(0), "G:\\GAMES");
    // The file lies under both roots and is named by G:, the longer one. The folder of C: itself
    // lies only under C: and keeps that name.
    EXPECT_EQ(DosPathOfHost(Tree.Host('C', "GAMEBOY/GAMES/X.GB")), "G:\\GAMES\\X.GB");
    EXPECT_EQ(DosPathOfHost(Tree.Host('C')), "C:\\");
}

TEST_F(DosViewTest, MalformedDriveMappingsAreRefusedWithAMessage) {
    std::string c = Tree.Host('C');
    const char* bad[] = {"1=/tmp", "C=relative/dir", "C=/no/such/folder/anywhere", "C:/tmp", "C", "=/tmp"};
    std::vector<std::string> cases(std::begin(bad), std::end(bad));
    // Letters are compared without regard to case, so this names one drive twice.
    cases.push_back("C=" + c + ";c=" + c);
    cases.push_back("C=" + c + ",floppy");
    // Separators alone leave no drive at all, which is refused and not taken for a missing
    // mapping.
    cases.push_back(";;");
    for (const std::string& mapping : cases) {
        setenv("CARTIX_DRIVES", mapping.c_str(), 1);
        DosReset();
        std::string message;
        EXPECT_FALSE(DosStartUp(message)) << mapping;
        EXPECT_NE(message, "") << mapping;
    }
    // This one is accepted: a small letter, a slash at the end, an empty last entry and two drives
    // on the same folder. DosDriveMapping gives it back tidied up.
    setenv("CARTIX_DRIVES", ("c=" + c + "/;D=" + c + ",cdrom;").c_str(), 1);
    DosReset();
    std::string message;
    ASSERT_TRUE(DosStartUp(message)) << message;
    EXPECT_TRUE(DosIsCdromDrive(3));
    EXPECT_EQ(DosDriveMapping(), "C=" + c + ";D=" + c + ",cdrom");
}

TEST_F(DosViewTest, WithoutAMappingThePerUserTreeIsC) {
    DriveTree home;
    // H serves only to make an empty host folder for the user's tree; the letter plays no part in
    // the mapping under test.
    std::string h = home.AddDrive('H');
    // Comment lines, empty lines and leading spaces in the file are passed over, and the one entry
    // left adds D: beside the tree's own C:.
    WriteHostFile(h + "/drives", "# games\n\n  D=" + Tree.Host('C') + ",cdrom\n");
    unsetenv("CARTIX_DRIVES");
    setenv("CARTIX_HOME", h.c_str(), 1);
    DosReset();
    // The shipped tools are looked for from the program's own place, so this has to be set before
    // the start that links them.
    DosSetProgramHostPath(BuiltProgram("cartix"));
    std::string message;
    ASSERT_TRUE(DosStartUp(message)) << message;
    EXPECT_TRUE(fs::is_directory(h + "/C/UTIL"));
    EXPECT_TRUE(DosIsCdromDrive(3));
    EXPECT_EQ(DosDriveMapping(), "C=" + h + "/C;D=" + Tree.Host('C') + ",cdrom");
    for (auto [link, tool] :
         {std::pair{"/C/UTIL/PKZIP.EXE", "pkzip"}, {"/C/UTIL/PKUNZIP.EXE", "pkunzip"}, {"/C/COMMAND.COM", "command"}})
        if (fs::exists(BuiltProgram(tool))) {
            // Only tools that have been built are checked, so the test also runs in a partial
            // build.
            EXPECT_TRUE(fs::is_symlink(h + link)) << link;
        }

    // C: is always the user's tree in this setup, so a line that maps it again stops the start,
    // with a message that names the file.
    WriteHostFile(h + "/drives", "C=" + Tree.Host('C') + "\n");
    DosReset();
    EXPECT_FALSE(DosStartUp(message));
    EXPECT_NE(message.find("drives"), std::string::npos) << message;
    unsetenv("CARTIX_HOME");
}

// The emulator in a new per-user tree is the mGBA adapter, with mgba
// installed (its window) or not (the terminal).
TEST_F(DosViewTest, ThePerUserEmulatorIsTheAdapterWithOrWithoutMgba) {
    unsetenv("CARTIX_DRIVES");
    DosSetProgramHostPath(BuiltProgram("cartix"));
    for (auto [mgba, tool] :
         {std::pair{BuiltProgram("cartgen"), "emulator-mgba"}, {"/nowhere/mgba", "emulator-mgba"}}) {
        // Each turn needs an untouched home, because a link made by the first start would already
        // hold the name in the second.
        DriveTree home;
        std::string h = home.AddDrive('H');
        setenv("CARTIX_HOME", h.c_str(), 1);
        setenv("CARTIX_MGBA", mgba.c_str(), 1);
        DosReset();
        std::string message;
        ASSERT_TRUE(DosStartUp(message)) << message;
        // The link's target is compared and not its contents, since the link is what the start
        // chooses.
        EXPECT_EQ(fs::read_symlink(h + "/C/UTIL/VGB-DOS.EXE").filename(), tool);
    }
    unsetenv("CARTIX_MGBA");
    unsetenv("CARTIX_HOME");
}

// An install that lacks a shipped tool: the start links the others, says
// which one is missing and where it was looked for, and leaves a name the
// user has taken alone; a later start with the tool in place links it.
TEST_F(DosViewTest, AToolMissingFromTheInstallIsNamedAndTheOthersAreLinked) {
    DriveTree install;
    std::string prefix = install.AddDrive('P');
    // The install is laid out as bin/ for the program and libexec/cartix/ for its tools, and
    // pkunzip is left out on purpose.
    WriteHostFile(prefix + "/bin/cartix", "");
    for (const char* tool : {"pkzip", "command", "emulator-double"})
        WriteScript(prefix + "/libexec/cartix/" + tool, "exit 0\n");
    DriveTree home;
    std::string h = home.AddDrive('H');
    // This file takes the emulator's name before the first start. No fault is reported for the
    // emulator either, although this install has no emulator-mgba.
    WriteHostFile(h + "/C/UTIL/VGB-DOS.EXE", "the user's own emulator");
    unsetenv("CARTIX_DRIVES");
    setenv("CARTIX_HOME", h.c_str(), 1);
    DosReset();
    DosSetProgramHostPath(prefix + "/bin/cartix");
    std::string message;
    // A missing tool does not stop the start; it is only noted among the faults.
    ASSERT_TRUE(DosStartUp(message)) << message;
    EXPECT_EQ(DosStartUpFaults(),
              std::vector<std::string>{"C:\\UTIL\\PKUNZIP.EXE is not linked: the shipped pkunzip is "
                                       "missing (looked for as " +
                                       prefix + "/libexec/cartix/pkunzip); install Cartix again"});
    EXPECT_EQ(fs::read_symlink(h + "/C/UTIL/PKZIP.EXE"), prefix + "/libexec/cartix/pkzip");
    EXPECT_EQ(fs::read_symlink(h + "/C/COMMAND.COM"), prefix + "/libexec/cartix/command");
    EXPECT_FALSE(fs::exists(h + "/C/UTIL/PKUNZIP.EXE"));
    EXPECT_EQ(ReadHostFile(h + "/C/UTIL/VGB-DOS.EXE"), "the user's own emulator");

    // With the tool in place, a later start has to add the missing link and clear the fault
    // without touching what is already there.
    WriteScript(prefix + "/libexec/cartix/pkunzip", "exit 0\n");
    DosReset();
    DosSetProgramHostPath(prefix + "/bin/cartix");
    ASSERT_TRUE(DosStartUp(message)) << message;
    EXPECT_TRUE(DosStartUpFaults().empty());
    EXPECT_EQ(fs::read_symlink(h + "/C/UTIL/PKUNZIP.EXE"), prefix + "/libexec/cartix/pkunzip");
    unsetenv("CARTIX_HOME");
}

// Host entries named like DOS devices could never be reached on DOS, where
// the device answers: they are invisible, and their names open the device.
TEST_F(DosViewTest, HostEntriesNamedLikeDevicesAreInvisible) {
    for (const char* name : {"CON.ZIP", "nul.zip", "Aux.Zip", "PRN", "COM1.GB", "lpt9.txt", "CLOCK$.X"})
        Tree.Write('C', name, "device-named");
    // A folder named like a device hides everything in it, so the file inside cannot be opened and
    // has no DOS path.
    Tree.Write('C', "prn/INNER.GB", "inside");
    // Only the whole name before the dot counts, so COM10 and CONSOLE are ordinary names although
    // they begin like devices.
    Tree.Write('C', "COM10.GB", "not a device");
    Tree.Write('C', "CONSOLE.GB", "not a device");
    DosSearch search;
    std::vector<std::string> listed;
    for (int r = DosFindFirst("C:\\*.*", AttrAnyFile, search); r == DosOk; r = DosFindNext(search))
        listed.push_back(search.Name);
    EXPECT_EQ(listed, (std::vector<std::string>{"COM10.GB", "CONSOLE.GB"}));
    int h = -1;
    EXPECT_EQ(DosOpen("C:\\PRN\\INNER.GB", OpenRead, h), ErrPathNotFound);
    EXPECT_EQ(DosChangeDir("C:\\PRN"), ErrPathNotFound);
    EXPECT_EQ(DosPathOfHost(Tree.Host('C', "prn/INNER.GB")), "");
    for (const char* name : {"CON.ZIP", "C:\\NUL.ZIP", "aux.zip", "COM1.GB"}) EXPECT_EQ(DosHostPath(name), "") << name;
    // The name opens the device, never the host file.
    ASSERT_EQ(DosOpen("C:\\NUL.ZIP", OpenRead, h), DosOk);
    // The count starts at 1 so that the 0 expected below must come from the read itself: NUL
    // succeeds and gives no bytes.
    std::size_t done = 1;
    char byte = 0;
    EXPECT_EQ(DosRead(h, &byte, 1, done), DosOk);
    EXPECT_EQ(done, 0u);
    DosClose(h);
    EXPECT_EQ(DosErase("C:\\CON.ZIP"), ErrAccessDenied);
    // Neither the open nor the erase may have touched the host files of the same names.
    EXPECT_EQ(Tree.Read('C', "nul.zip"), "device-named");
    EXPECT_EQ(Tree.Read('C', "CON.ZIP"), "device-named");
}

TEST_F(DosViewTest, HandlesDevicesAndRedirection) {
    std::vector<int> open;
    Tree.Write('C', "F.TXT", "f");
    int h = -1, e = DosOk;
    while ((e = DosOpen("C:\\F.TXT", OpenRead, h)) == DosOk) open.push_back(h);
    EXPECT_EQ(e, ErrTooManyOpenFiles);
    // Handles 0 to 4 are taken from the start, so the first one free is 5, and 15 more make the
    // limit of 20.
    EXPECT_EQ(open.size(), 15u);
    EXPECT_EQ(open.front(), 5);
    EXPECT_EQ(DosCreate("C:\\NEW.TXT", h), ErrTooManyOpenFiles);
    // The limit is checked before the file is made, or a failed create would leave an empty file
    // behind.
    EXPECT_FALSE(Tree.Exists('C', "NEW.TXT"));
    for (int o : open) EXPECT_EQ(DosClose(o), DosOk);
    EXPECT_EQ(DosClose(open.front()), ErrInvalidHandle);
    std::size_t done = 0;
    char byte = 0;
    // Handle 17 was among those just closed; a number within the range is not enough.
    EXPECT_EQ(DosRead(17, &byte, 1, done), ErrInvalidHandle);

    // Device names in any case, with any extension, in any directory.
    for (const char* nul : {"NUL", "c:\\nul.txt", "C:\\NOPE\\Nul"}) {
        // The device answers even in a folder that does not exist. What is written counts as
        // written but goes nowhere, so no file turns up on the host.
        ASSERT_EQ(DosCreate(nul, h), DosOk) << nul;
        EXPECT_EQ(DosWrite(h, "abc", 3, done), DosOk);
        EXPECT_EQ(done, 3u);
        DosClose(h);
    }
    EXPECT_EQ(Tree.List('C'), std::vector<std::string>{"F.TXT"});
    EXPECT_EQ(DosHostPath("NUL"), "");

    // Handle 1 redirected to a file, then back to the console.
    ASSERT_EQ(DosCreate("C:\\OUT.TXT", h), DosOk);
    ASSERT_EQ(DosForceDup(h, 1), DosOk);
    // After the copy, handle 1 refers to the file by itself, so closing the first handle does not
    // end the redirection.
    DosClose(h);
    EXPECT_EQ(DosWrite(1, "to file", 7, done), DosOk);
    ASSERT_EQ(DosOpen("CON", OpenWrite, h), DosOk);
    ASSERT_EQ(DosForceDup(h, 1), DosOk);
    DosClose(h);
    EXPECT_EQ(Tree.Read('C', "OUT.TXT"), "to file");

    // Modes, seeking and cutting a file.
    ASSERT_EQ(DosOpen("C:\\OUT.TXT", OpenWrite, h), DosOk);
    EXPECT_EQ(DosRead(h, &byte, 1, done), ErrAccessDenied);
    std::int64_t at = 0;
    // The cut is made at the current position, so two bytes of "to file" remain and the end is
    // then at 2.
    EXPECT_EQ(DosSeek(h, 2, SeekStart, at), DosOk);
    EXPECT_EQ(DosTruncate(h), DosOk);
    EXPECT_EQ(DosSeek(h, 0, SeekEnd, at), DosOk);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(DosCommit(h), DosOk);
    DosClose(h);
    EXPECT_EQ(Tree.Read('C', "OUT.TXT"), "to");
}

TEST_F(DosViewTest, RenameNeverOverwritesAndReplaceSwapsInOneStep) {
    Tree.Write('C', "OLD.CFG", "old");
    Tree.Write('C', "cartix.cfg", "current");
    Tree.Write('C', "GAMES/X.GB", "x");
    Tree.AddDrive('D');
    StartOn("");
    // The target exists as cartix.cfg, and the case makes no difference: a rename refuses a taken
    // name, where DosReplace below takes it over.
    EXPECT_EQ(DosRename("C:\\OLD.CFG", "C:\\CARTIX.CFG"), ErrAccessDenied);
    EXPECT_EQ(DosRename("C:\\NOPE.CFG", "C:\\A.CFG"), ErrFileNotFound);
    // A rename cannot move a file to another drive, although both drives here are folders of the
    // same host tree.
    EXPECT_EQ(DosRename("C:\\OLD.CFG", "D:\\OLD.CFG"), ErrNotSameDevice);
    EXPECT_EQ(DosRename("C:\\GAMES\\X.GB", "C:\\Y.GB"), DosOk);
    EXPECT_EQ(ReadDos("C:\\Y.GB"), "x");
    EXPECT_EQ(DosRename("C:\\GAMES", "C:\\CARTS"), DosOk);

    ASSERT_EQ(DosReplace("C:\\OLD.CFG", "C:\\CARTIX.CFG"), DosOk);
    EXPECT_EQ(Tree.Read('C', "cartix.cfg"), "old");  // the stored name is kept
    EXPECT_FALSE(Tree.Exists('C', "OLD.CFG"));
    EXPECT_EQ(DosReplace("C:\\NOPE.CFG", "C:\\CARTIX.CFG"), ErrFileNotFound);
    EXPECT_EQ(DosErase("C:\\cartix.CFG"), DosOk);
    EXPECT_EQ(DosErase("C:\\cartix.CFG"), ErrFileNotFound);
    // A folder is not erased as a file, and making one that already exists gives the same error.
    EXPECT_EQ(DosErase("C:\\CARTS"), ErrAccessDenied);
    EXPECT_EQ(DosMakeDir("C:\\CARTS"), ErrAccessDenied);
}

// Create-new takes only a free name: one held by a file, or by a host entry
// the view does not show (a dangling link), is taken, so the caller tries
// another name.
TEST_F(DosViewTest, CreateNewRefusesEveryTakenNameAsTaken) {
    Tree.Write('C', "CARTIX.$$$", "a user's file");
    // The link's target is missing, so there is no file to find in a search for the name. Only an
    // exclusive create on the host notices that the name is taken.
    fs::create_symlink(Tree.Host('C', "NOWHERE"), Tree.Host('C', "CARTIX.$01"));
    StartOn("");
    int handle = -1;
    EXPECT_EQ(DosCreateNew("C:\\CARTIX.$$$", handle), ErrFileExists);
    EXPECT_EQ(DosCreateNew("C:\\CARTIX.$01", handle), ErrFileExists);
    ASSERT_EQ(DosCreateNew("C:\\CARTIX.$02", handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    // The refused call must not have emptied the file it ran into.
    EXPECT_EQ(Tree.Read('C', "CARTIX.$$$"), "a user's file");
}

TEST_F(DosViewTest, EnvironmentAndProgramPath) {
    setenv("DOS_PATH", "C:\\UTIL;C:\\", 1);
    unsetenv("DOS_COMSPEC");
    setenv("CARTIX_SOME_VALUE", "v", 1);
    EXPECT_EQ(DosGetEnv("PATH"), "C:\\UTIL;C:\\");
    // PATH and COMSPEC are taken from DOS_PATH and DOS_COMSPEC, and without the latter this
    // default stands in. Other names are looked up as they are.
    EXPECT_EQ(DosGetEnv("COMSPEC"), "C:\\COMMAND.COM");
    EXPECT_EQ(DosGetEnv("CARTIX_SOME_VALUE"), "v");
    unsetenv("DOS_PATH");
    // The host's own PATH must not show through, since its folders mean nothing to a DOS program.
    EXPECT_EQ(DosGetEnv("PATH"), "");
    setenv("DOS_COMSPEC", "C:\\UTIL\\COMMAND.COM", 1);
    EXPECT_EQ(DosGetEnv("COMSPEC"), "C:\\UTIL\\COMMAND.COM");
    unsetenv("DOS_COMSPEC");
    unsetenv("CARTIX_SOME_VALUE");

    EXPECT_EQ(DosProgramPath(), "C:\\CARTIX.EXE");  // the test program lies outside every drive
    // Once the program lies inside a drive its real DOS path is given, and the fixed name in the
    // root of C: is no longer used.
    DosSetProgramHostPath(Tree.Host('C', "BIN/CARTIX.EXE"));
    EXPECT_EQ(DosProgramPath(), "C:\\BIN\\CARTIX.EXE");

    int hour = -1, minute = -1, second = -1, hundredths = -1;
    DosGetTime(hour, minute, second, hundredths);
    EXPECT_TRUE(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && hundredths >= 0 && hundredths < 100);
}
