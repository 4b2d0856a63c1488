// cartix-preview: makes one cart's picture for the preview cache. It reads
// the image out of the cart's archive in memory, runs it in libmgba from
// memory for a few seconds of emulated time with no key pressed, no save, no
// boot ROM and none of the user's mGBA settings, and stores the last frame.
// One process a picture, each run bounded in time, so a cart that crashes or
// spins the core takes only its own run down. Quiet: the exit status says
// how it went.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <mgba/flags.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/gb/core.h>
#include <mgba-util/vfs.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cartheader.h"
#include "platform/dos.h"
#include "platform/previewcache.h"

namespace {

constexpr double FramesPerSecond = 4194304.0 / 70224.0;  // 59.73
constexpr double LongestSeconds = 3600;
// A spinning core is cut off after this much processor time, and a run that
// waits on something after ten times as much time passed.
constexpr int WallClockTimes = 10;

const char Usage[] =
    "Usage: cartix-preview [--help|--version] [--seconds S] [--limit S] FILE MEMBER CRC32 CACHE-FOLDER\n"
    "Makes a cart's preview picture for Cartix: the screen of the image MEMBER of the\n"
    "ZIP archive FILE (with an empty MEMBER, FILE is the image itself) after S seconds\n"
    "of emulated time (default 4) with no key pressed, no save, no boot ROM and\n"
    "mGBA's own defaults. It is stored in CACHE-FOLDER under the image's CRC-32 (up\n"
    "to 8 hex digits), which the image must have; the folder is then trimmed to\n"
    "64 MiB, the pictures made first going first. A run is cut off after S seconds\n"
    "of processor time (--limit; default 1 plus half the emulated seconds). Nothing\n"
    "else is written, and nothing is printed.\n"
    "Exit status: 0 picture made, 1 no such image (unreadable, member missing, not a\n"
    "Game Boy image, over 8 MiB, another CRC-32), 2 usage, 3 the core failed or was\n"
    "cut off, 4 the picture could not be stored.\n";

enum class Asked { Picture, Help, Version };

// What the command line asks for.
struct Request {
    Asked What = Asked::Picture;
    double Seconds = 4;
    double Limit = 0;  // 0: from Seconds
    std::string File, Member, Folder;
    std::uint32_t Crc = 0;
};

bool ParseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value > 0 && value <= LongestSeconds)) return false;
    seconds = value;
    return true;
}

bool ParseCrc(const std::string& text, std::uint32_t& crc) {
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    crc = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

// False when the command line has none of the forms of the usage.
bool ParseArguments(int argc, char** argv, Request& request) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        request.What = std::strcmp(argv[1], "--help") == 0 ? Asked::Help : Asked::Version;
        return true;
    }
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2] != '\0'; i += 2) {
        const std::string option = argv[i];
        double* target = option == "--seconds" ? &request.Seconds : option == "--limit" ? &request.Limit : nullptr;
        if (!target || !ParseSeconds(argv[i + 1], *target)) return false;
    }
    if (argc - i != 4 || !ParseCrc(argv[i + 2], request.Crc)) return false;
    request.File = argv[i];
    request.Member = argv[i + 1];
    request.Folder = argv[i + 3];
    if (request.Limit == 0) request.Limit = 1 + request.Seconds / 2;
    return !request.File.empty() && !request.Folder.empty();
}

void CutOff(int) { _exit(PreviewCoreFailed); }

// The run's bound: processor time for a core that spins, and the clock for
// anything else; either ends the run at once.
void BoundRun(double limit) {
    signal(SIGPROF, CutOff);
    signal(SIGALRM, CutOff);
    auto timer = [](double seconds) {
        itimerval value{};
        value.it_value.tv_sec = static_cast<time_t>(seconds);
        value.it_value.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
        if (value.it_value.tv_sec == 0 && value.it_value.tv_usec == 0) value.it_value.tv_usec = 1;  // 0 is no timer
        return value;
    };
    itimerval processor = timer(limit), clock = timer(limit * WallClockTimes);
    setitimer(ITIMER_PROF, &processor, nullptr);
    setitimer(ITIMER_REAL, &clock, nullptr);
}

void Unbound() {
    itimerval off{};
    setitimer(ITIMER_PROF, &off, nullptr);
    setitimer(ITIMER_REAL, &off, nullptr);
}

// What a reader gives, until it ends or has given more than `most` bytes,
// so a longer source shows as such without being read whole.
template <typename Read>
bool ReadUpTo(std::size_t most, std::string& bytes, Read read) {
    bytes.clear();
    char chunk[1 << 16];
    while (bytes.size() <= most) {
        long n = read(chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

// The image: the file itself, or the first member of the archive whose name
// DOS takes for MEMBER. Little more than the largest cart is ever read.
bool ReadImage(const Request& request, std::string& image) {
    // Opened without waiting, so a FIFO in the file's place never blocks the run.
    int fd = open(request.File.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (request.Member.empty()) {
        bool read = ReadUpTo(LargestCartImage, image, [fd](char* to, std::size_t n) {
            ssize_t got;
            do got = ::read(fd, to, n);
            while (got < 0 && errno == EINTR);
            return static_cast<long>(got);
        });
        close(fd);
        return read;
    }
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);  // takes the descriptor
    if (!archive) {
        close(fd);
        return false;
    }
    bool read = false;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name || !DosSameName(name, request.Member)) continue;
        zip_stat_t entry;
        zip_stat_init(&entry);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &entry) != 0 ||
            ((entry.valid & ZIP_STAT_SIZE) && entry.size > LargestCartImage))
            break;
        if (zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
            // libzip checks the member's own CRC-32 as its end is read.
            read = ReadUpTo(LargestCartImage, image,
                            [member](char* to, std::size_t n) { return static_cast<long>(zip_fread(member, to, n)); });
            zip_fclose(member);
        }
        break;
    }
    zip_discard(archive);
    return read;
}

// The image asked for: a Game Boy image of no more than the largest cart's
// size, with the CRC-32 given.
bool ReadAskedImage(const Request& request, std::string& image) {
    if (!ReadImage(request, image) || image.size() > LargestCartImage || CheckCartHeader(image) != HeaderOk)
        return false;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(image.data()), static_cast<uInt>(image.size()));
    return static_cast<std::uint32_t>(crc) == request.Crc;
}

// The picture's record for the image, all but its pixels.
PreviewPicture PictureFrame(const Request& request, const std::string& image) {
    PreviewPicture picture;
    picture.Crc = request.Crc;
    picture.ImageSize = static_cast<std::uint32_t>(image.size());
    picture.Frames = static_cast<std::uint32_t>(std::max(1L, std::lround(request.Seconds * FramesPerSecond)));
    picture.Header = image.substr(0, SmallestCartImage);
    return picture;
}

void DiscardLog(struct mLogger*, int, enum mLogLevel, const char*, va_list) {}

// The screen after `frames` frames of the image, keys never pressed, as
// mGBA shows it by default: its palette, the model the header asks for, no
// boot ROM. The image stays in memory; no save is read or made.
bool RunCore(std::string& image, int frames, std::vector<std::uint32_t>& screen) {
    static mLogger quiet{DiscardLog, nullptr};
    mLogSetDefaultLogger(&quiet);
    mCore* core = GBCoreCreate();
    if (!core || !core->init(core)) return false;
    mCoreInitConfig(core, nullptr);
    // An empty configuration of its own: never the user's mGBA settings.
    mCoreConfig settings;
    mCoreConfigInit(&settings, nullptr);
    mCoreLoadForeignConfig(core, &settings);
    // Room for the Super Game Boy's border, which surrounds the screen.
    static std::uint32_t pixels[256 * 224];
    core->setVideoBuffer(core, reinterpret_cast<color_t*>(pixels), 256);
    VFile* rom = VFileFromMemory(image.data(), image.size());
    bool loaded = rom && core->loadROM(core, rom);
    if (loaded) {
        core->reset(core);
        for (int i = 0; i < frames; ++i) {
            core->setKeys(core, 0);
            core->runFrame(core);
        }
        unsigned width = 0, height = 0;
        core->desiredVideoDimensions(core, &width, &height);
        loaded = width >= PreviewWidth && height >= PreviewHeight && width <= 256 && height <= 224;
        if (loaded) {
            const std::uint32_t* origin = pixels + (height - PreviewHeight) / 2 * 256 + (width - PreviewWidth) / 2;
            screen.resize(static_cast<std::size_t>(PreviewWidth) * PreviewHeight);
            for (int y = 0; y < PreviewHeight; ++y)
                std::copy(origin + y * 256, origin + y * 256 + PreviewWidth, screen.begin() + y * PreviewWidth);
        }
        core->unloadROM(core);
    } else if (rom) {
        rom->close(rom);
    }
    mCoreConfigDeinit(&settings);
    // The core's own configuration is the caller's to free, not deinit's.
    mCoreConfigDeinit(&core->config);
    core->deinit(core);
    return loaded;
}

// Stores the picture in the cache folder (made when missing) and trims the
// folder. A stop while the picture is written comes once the temporary is
// renamed or gone, so none is left behind.
bool StorePicture(const std::string& folder, const PreviewPicture& picture) {
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &before);
    bool stored = MakePreviewCacheFolder(folder) && WritePreview(folder, picture);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (stored) TrimPreviewCache(folder);
    return stored;
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (!ParseArguments(argc, argv, request)) {
        std::fputs(Usage, stderr);
        return PreviewUsage;
    }
    if (request.What == Asked::Help) {
        std::fputs(Usage, stdout);
        return PreviewMade;
    }
    if (request.What == Asked::Version) {
        std::printf("cartix-preview %s\n", CARTIX_VERSION);
        return PreviewMade;
    }
    // Pictures are made beside a browser that must never wait for them.
    setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + 10);
    BoundRun(request.Limit);

    std::string image;
    if (!ReadAskedImage(request, image)) return PreviewNoImage;
    PreviewPicture picture = PictureFrame(request, image);
    if (!RunCore(image, static_cast<int>(picture.Frames), picture.Pixels)) return PreviewCoreFailed;
    Unbound();
    if (!StorePicture(request.Folder, picture)) return PreviewNotStored;
    return PreviewMade;
}
