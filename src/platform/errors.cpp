// The one table from host errors to DOS error numbers.
#include "platform/errors.h"

#include <cerrno>

// Sorts host errno values into the coarser DOS numbers, so several causes share one result:
// EISDIR, ENOTEMPTY and EEXIST all give 5. Zero gives DosOk, which lets CheckIo take the result
// directly, and an unlisted value falls to 31.
int DosErrorFromErrno(int err) {
    switch (err) {
        case 0: return DosOk;
        case ENOENT: return ErrFileNotFound;
        case ENOTDIR: return ErrPathNotFound;
        case ENAMETOOLONG: return ErrPathNotFound;
        case ELOOP: return ErrPathNotFound;
        case EMFILE:
        case ENFILE: return ErrTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ENOTEMPTY:
        case EEXIST: return ErrAccessDenied;
        case EBADF: return ErrInvalidHandle;
        case ENOMEM: return ErrNotEnoughMemory;
        case ENOEXEC: return ErrInvalidFormat;
        case ENOSPC:
        case EDQUOT: return ErrDiskFull;
        case EBUSY:
        case ETXTBSY: return ErrSharingViolation;
        case EXDEV: return ErrNotSameDevice;
        case EIO: return ErrGeneralFailure;
        default: return ErrGeneralFailure;
    }
}

// The text is copied into the exception, so it outlives the caller's string while the stack
// unwinds.
void RaiseIoError(int code, const std::string& what) { throw IoError{code, what}; }
