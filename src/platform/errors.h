// DOS error numbers, and the one exception that carries an unhandled I/O
// error to main, which reports it and exits with the number.
#pragma once

#include <string>

enum DosErrorNumber : int {
    DosOk = 0,
    ErrInvalidFunction = 1,
    ErrFileNotFound = 2,
    ErrPathNotFound = 3,
    ErrTooManyOpenFiles = 4,
    ErrAccessDenied = 5,
    ErrInvalidHandle = 6,
    ErrNotEnoughMemory = 8,
    ErrInvalidFormat = 11,
    ErrInvalidAccess = 12,
    ErrInvalidDrive = 15,
    ErrCurrentDirectory = 16,
    ErrNotSameDevice = 17,
    ErrNoMoreFiles = 18,
    ErrWriteProtect = 19,
    ErrNotReady = 21,
    ErrWriteFault = 29,
    ErrReadFault = 30,
    ErrGeneralFailure = 31,
    ErrSharingViolation = 32,
    ErrDiskFull = 39,
    ErrFileExists = 80,
};

// The DOS number for a host errno value; the one table of the layer.
int DosErrorFromErrno(int err);

struct IoError {
    int Code;
    std::string What;
};

// Stops the operation; main restores the console, writes
// "I/O error N" and what failed on standard error, and exits with N.
[[noreturn]] void RaiseIoError(int code, const std::string& what);
// Raises when code is not DosOk.
inline void CheckIo(int code, const std::string& what) {
    if (code != DosOk) RaiseIoError(code, what);
}
