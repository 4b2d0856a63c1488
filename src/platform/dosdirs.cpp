// The current drive and the current directory of each drive, as DOS keeps
// them, with the host working directory following the current one so that
// children start where DOS would start them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dosview.h"

namespace {

std::string CurrentHostFolder(int drive) {
    const DosDrive& d = DosView.Drives[drive];
    return JoinHost(d.Root, d.Current);
}

}  // namespace

void ChooseStartDirectory() {
    std::vector<std::string> parts;
    int drive = DosView.StartHostCwd.empty() ? -1 : DosPlaceOfHost(DosView.StartHostCwd, parts);
    if (drive < 0) {
        parts.clear();
        drive = 0;
        while (!DosView.Drives[drive].Mapped) ++drive;
    }
    DosView.CurrentDrive = drive;
    DosView.Drives[drive].Current = parts;
}

int DosGetDrive() { return DosView.CurrentDrive; }

int DosSelectDrive(int drive) {
    if (DosDriveMapped(drive)) {
        DosView.CurrentDrive = drive;
        DosSyncHostDirectory();
    }
    return DriveCount;
}

bool DosDriveMapped(int drive) { return drive >= 0 && drive < DriveCount && DosView.Drives[drive].Mapped; }

bool DosIsCdromDrive(int drive) { return DosDriveMapped(drive) && DosView.Drives[drive].Cdrom; }

int DosGetCurrentDir(int drive, std::string& path) {
    int d = drive == 0 ? DosView.CurrentDrive : drive - 1;
    path.clear();
    if (!DosDriveMapped(d)) return ErrInvalidDrive;
    for (const std::string& p : DosView.Drives[d].Current) path += (path.empty() ? "" : "\\") + p;
    return DosOk;
}

int DosChangeDir(const std::string& path) {
    DosLocation where;
    int error = LocatePath(path, true, where);
    if (error == ErrFileNotFound) return ErrPathNotFound;
    if (error != DosOk) return error;
    if (!where.Device.empty() || !where.IsDir) return ErrPathNotFound;
    // A folder its owner may not search cannot be entered, whoever runs the program.
    struct stat info;
    if (stat(where.Host.c_str(), &info) != 0 || !(info.st_mode & S_IXUSR) || access(where.Host.c_str(), X_OK) != 0)
        return ErrPathNotFound;
    DosView.Drives[where.Drive].Current = where.Parts;
    if (where.Drive == DosView.CurrentDrive) DosSyncHostDirectory();
    return DosOk;
}

std::string GetDir(int drive) {
    int d = drive == 0 ? DosView.CurrentDrive : drive - 1;
    if (!DosDriveMapped(d)) return std::string(1, static_cast<char>('A' + std::clamp(d, 0, DriveCount - 1))) + ":\\";
    return DosPathText(d, DosView.Drives[d].Current);
}

int ChDir(const std::string& path) {
    std::string_view rest;
    int drive = DriveOfPath(path, rest);
    if (!DosDriveMapped(drive)) return ErrInvalidDrive;
    int error = rest.empty() ? DosOk : DosChangeDir(path);
    if (error == DosOk) DosSelectDrive(drive);
    return error;
}

void DosSyncHostDirectory() {
    if (!DosView.Started) return;
    // A folder removed behind our back leaves the host where it was.
    [[maybe_unused]] int changed = chdir(CurrentHostFolder(DosView.CurrentDrive).c_str());
}
