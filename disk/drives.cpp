// The four drives of the Beta Disk interface and their images: attaching a
// TRD file (a blank 655360-byte image is made for a name that does not
// exist; a file the user may not write is attached write-protected),
// converting an SCL archive into a new TRD image, and what the "Disk image
// selection" dialog does with the user's choices. The converted image goes
// beside the SCL, or, when that name is taken or the directory refuses it,
// into a private directory of this process (mode 0700) instead of a fixed
// name in /tmp; the exit handler removes those images unless the emulated
// program wrote to them. Not here: the controller (disk/fdc.cpp), widgets
// (frontend/disk_motif.cpp), FDI images.
#include "disk/drives.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/file_io.h"
#include "core/msgbox.h"

namespace {

// The disk-information sector (sector 9 of track 0) of a converted image.
constexpr long kInfoSector = 8 * kSectorSize; // offset 2048
constexpr int kInfoFirstFreeSector = 225;
constexpr int kInfoFirstFreeTrack = 226;
constexpr int kInfoDiskType = 227;
constexpr int kInfoFileCount = 228;
constexpr int kInfoFreeSectors = 229; // 2 bytes, little-endian
constexpr int kInfoTrdosId = 231;
constexpr int kInfoReserved = 234;    // nine spaces
constexpr int kInfoLabel = 245;       // 8 characters
constexpr int kFreeSectorsOnBlank = 2544; // 159 logical tracks of 16
constexpr int kCatalogueEntries = 128;
constexpr int kCatalogueEntrySize = 16;
constexpr int kSclHeaderSize = 14;    // a catalogue entry without its position
constexpr size_t kCopyPiece = 32000;

struct Temporaries {
    char dir[kImagePathSize];     // the private directory, "" until made
    bool written[kDriveCount];    // the drive's fallback image was written to
};

struct Drives {
    DiskDrive discs[kDriveCount] = {{"none", 0, 0}, {"none", 0, 0}, {"none", 0, 0}, {"none", 0, 0}};
    Temporaries temporaries = {};
};
Drives drives; // start-up state = Drives{}

// The dialog's widgets: named once, filled by the front end, never reset.
struct DialogWidgets {
    UiObject path_field[kDriveCount] = {
        {"dan", nullptr}, {"dbn", nullptr}, {"dcn", nullptr}, {"ddn", nullptr}};
    UiObject read_only[kDriveCount] = {
        {"disk1ro", nullptr}, {"disk2ro", nullptr}, {"disk3ro", nullptr}, {"disk4ro", nullptr}};
};
DialogWidgets widgets;

// A message for the user: a box when interactive, otherwise a line.
void Tell(int interactive, void (*box)(const char *), const char *text) {
    if (interactive) box(text);
    else printf("%s\n", text);
}

bool Exists(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

bool EndsWithNoCase(const char *s, const char *tail) {
    size_t n = strlen(s), t = strlen(tail);
    return n >= t && strcasecmp(s + n - t, tail) == 0;
}

void MakeEmpty(int drive) { snprintf(drives.discs[drive].image_path, kImagePathSize, "none"); }

// Writes all of data at the start of a new file; false (file removed) on failure.
bool WriteNewFile(const char *path, const uint8_t *data, size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (close(fd) != 0 || done < size) {
        unlink(path);
        return false;
    }
    return true;
}

void WriteInfoSector(uint8_t *image) {
    uint8_t *info = image + kInfoSector;
    info[kInfoFirstFreeSector] = 0;
    info[kInfoFirstFreeTrack] = 1;
    info[kInfoDiskType] = 0x16; // 80 cylinders, double-sided
    info[kInfoFileCount] = 0;
    info[kInfoFreeSectors] = kFreeSectorsOnBlank & 0xFF;
    info[kInfoFreeSectors + 1] = kFreeSectorsOnBlank >> 8;
    info[kInfoTrdosId] = 0x10;
    memset(info + kInfoReserved, ' ', 9);
    memcpy(info + kInfoLabel, "Morvelin", 8);
}

// The private directory for converted images, made on first use; null
// when it cannot be made.
const char *TemporaryDir() {
    if (drives.temporaries.dir[0]) return drives.temporaries.dir;
    const char *bases[2] = {getenv("XDG_RUNTIME_DIR"), getenv("TMPDIR")};
    for (int i = 0; i < 3; i++) {
        const char *base = i < 2 ? bases[i] : "/tmp";
        if (!base || base[0] != '/') continue;
        char dir[kImagePathSize];
        int n = snprintf(dir, sizeof dir, "%s/morvelin-XXXXXX", base);
        // Room for "/SCL_DiskA_Image.trd" within an image path.
        if (n < 0 || size_t(n) + 21 >= sizeof dir) continue;
        if (!mkdtemp(dir)) continue;
        snprintf(drives.temporaries.dir, sizeof drives.temporaries.dir, "%s", dir);
        return drives.temporaries.dir;
    }
    return nullptr;
}

// The fallback image of a drive in the private directory (which TemporaryDir
// keeps short enough for an image path).
struct FallbackName {
    char path[kImagePathSize + 32];
    explicit FallbackName(int drive) {
        snprintf(path, sizeof path, "%s/SCL_Disk%c_Image.trd", drives.temporaries.dir, 'A' + drive);
    }
};

} // namespace

const char *TemporaryImagePath(int drive) {
    static char path[kImagePathSize + 32];
    if (!TemporaryDir() || drive < 0 || drive >= kDriveCount) return nullptr;
    memcpy(path, FallbackName(drive).path, sizeof path);
    return path;
}

void NoteDriveWritten(int drive) {
    if (!drives.temporaries.dir[0] || drives.temporaries.written[drive]) return;
    if (strcmp(drives.discs[drive].image_path, FallbackName(drive).path) == 0)
        drives.temporaries.written[drive] = true;
}

void RemoveTemporaryImages() {
    if (!drives.temporaries.dir[0]) return;
    bool kept = false;
    for (int d = 0; d < kDriveCount; d++) {
        FallbackName name(d);
        const char *path = name.path;
        if (!Exists(path)) continue;
        if (drives.temporaries.written[d]) {
            printf("%s holds what was written to the disk converted for drive %c; it is kept.\n", path, 'A' + d);
            kept = true;
        } else {
            unlink(path);
        }
    }
    if (!kept) rmdir(drives.temporaries.dir);
    drives.temporaries = Temporaries{};
}

const DiskDrive &Drive(int drive) { return drives.discs[drive]; }
void SetHeadTrack(int drive, uint8_t track) { drives.discs[drive].head_track = track; }
void SetWriteProtect(int drive, int on) { drives.discs[drive].write_protect = uint8_t(on ? 1 : 0); }
UiObject &DiskPathField(int drive) { return widgets.path_field[drive]; }
UiObject &DiskReadOnlyToggle(int drive) { return widgets.read_only[drive]; }

void DrivesReset() { drives = Drives{}; }

int SelectTRDFile(int drive, const char *path, int interactive) {
    if (drive < 0 || drive >= kDriveCount || !path) return -1;
    DiskDrive &d = drives.discs[drive];
    char text[2 * kImagePathSize + 100];
    if (strcmp(path, "none") == 0) {
        MakeEmpty(drive);
        return 0;
    }
    // A cut path would name another file, and the writes would go there.
    if (strlen(path) >= size_t(kImagePathSize)) {
        MakeEmpty(drive);
        snprintf(text, sizeof text, "Can't open %s.", path);
        Tell(interactive, MessageBoxErr, text);
        return -1;
    }
    if (!Exists(path)) {
        snprintf(text, sizeof text, "%s - No such file. Creating it.", path);
        Tell(interactive, MessageBoxInfo, text);
        std::vector<uint8_t> blank(size_t(kTrdImageSize), 0);
        if (!WriteNewFile(path, blank.data(), blank.size())) {
            MakeEmpty(drive);
            snprintf(text, sizeof text, "Can't create %s. You must be able read and write this directory.", path);
            Tell(interactive, MessageBoxErr, text);
            return -1;
        }
    }
    // Only a regular file is an image; the open never blocks on a FIFO.
    int protect = 0;
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        protect = 1;
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat st;
    bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0) close(fd);
    if (!regular) {
        MakeEmpty(drive);
        snprintf(text, sizeof text, "Can't open %s.", path);
        Tell(interactive, MessageBoxErr, text);
        return -1;
    }
    d.write_protect = uint8_t(protect);
    if (interactive) SetToggleQuietly(widgets.read_only[drive], protect);
    snprintf(d.image_path, kImagePathSize, "%s", path);
    return 0;
}

int ConvertSclToTrd(const char *scl_path, const char *image_path) {
    std::vector<uint8_t> image(size_t(kTrdImageSize), 0);
    WriteInfoSector(image.data());
    unlink(image_path);
    if (!WriteNewFile(image_path, image.data(), image.size())) {
        printf("Error - cannot open TRD disk image %s !\n", image_path);
        return -1;
    }
    FILE *scl = OpenRegularFile(scl_path, nullptr);
    if (!scl) {
        printf("Can't open SCL file %s.\n", scl_path);
        return -1;
    }
    uint8_t signature[9] = {0};
    uint8_t count = 0;
    if (fread(signature, 1, 8, scl) != 8 || strncasecmp(reinterpret_cast<char *>(signature), "SINCLAIR", 8) != 0) {
        printf("Wrong signature=%s. \n", reinterpret_cast<char *>(signature));
        fclose(scl);
        return -1;
    }
    int result = 0;
    uint8_t headers[255][kSclHeaderSize];
    if (fread(&count, 1, 1, scl) != 1 || fread(headers, kSclHeaderSize, count, scl) != count) {
        printf("SCL file %s is cut short.\n", scl_path);
        count = 0;
        result = -1;
    }
    uint8_t *info = image.data() + kInfoSector;
    for (int i = 0; i < count; i++) {
        int n = headers[i][13];
        int free_sectors = info[kInfoFreeSectors] | info[kInfoFreeSectors + 1] << 8;
        if (free_sectors < n) {
            printf("file is too long to fit in the image *trd_free=%d < size=%d\n", free_sectors, n);
            result = -1;
            break;
        }
        int files = info[kInfoFileCount];
        if (files >= kCatalogueEntries) {
            printf("image is full\n");
            result = -1;
            break;
        }
        int sector = info[kInfoFirstFreeSector], track = info[kInfoFirstFreeTrack];
        size_t at = size_t(track) * kSectorSize * kSectorsPerTrack + size_t(sector) * kSectorSize;
        size_t length = size_t(n) * kSectorSize;
        if (at + length > image.size()) { // a disk-information sector of our own: cannot happen
            printf("file does not fit at track %d sector %d. This is bug. Report it.\n", track, sector);
            result = -1;
            break;
        }
        size_t done = 0;
        while (done < length) {
            size_t piece = length - done < kCopyPiece ? length - done : kCopyPiece;
            size_t got = fread(image.data() + at + done, 1, piece, scl);
            done += got;
            if (got < piece) break;
        }
        if (done < length) { // the file's data is not all there: it is left out
            memset(image.data() + at, 0, length);
            printf("SCL file %s is cut short.\n", scl_path);
            result = -1;
            break;
        }
        uint8_t *entry = image.data() + size_t(files) * kCatalogueEntrySize;
        memcpy(entry, headers[i], kSclHeaderSize);
        entry[14] = uint8_t(sector);
        entry[15] = uint8_t(track);
        info[kInfoFileCount] = uint8_t(files + 1);
        free_sectors -= n;
        info[kInfoFreeSectors] = uint8_t(free_sectors);
        info[kInfoFreeSectors + 1] = uint8_t(free_sectors >> 8);
        info[kInfoFirstFreeSector] = uint8_t((sector + n) % kSectorsPerTrack);
        info[kInfoFirstFreeTrack] = uint8_t(track + (sector + n) / kSectorsPerTrack);
    }
    fclose(scl);
    // Everything that changed lies below the first free position.
    int fd = open(image_path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    if (ok) {
        size_t size = image.size(), done = 0;
        while (done < size) {
            ssize_t n = pwrite(fd, image.data() + done, size - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ok = done == size;
        if (close(fd) != 0) ok = false;
    }
    if (!ok) {
        printf("Error - cannot open TRD disk image %s !\n", image_path);
        return -1;
    }
    return result;
}

const char *Scl2Trd(const char *scl_path, int drive) {
    static char target[kImagePathSize];
    size_t n = strlen(scl_path);
    bool beside = false;
    if (n >= 3 && n < sizeof target) {
        snprintf(target, sizeof target, "%.*strd", int(n - 3), scl_path);
        if (!Exists(target)) {
            int fd = open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                close(fd);
                beside = true;
            }
        }
    }
    if (!beside) {
        const char *fallback = TemporaryImagePath(drive);
        if (!fallback) return nullptr;
        snprintf(target, sizeof target, "%s", fallback);
        drives.temporaries.written[drive] = false; // overwritten: a new disk
    }
    ConvertSclToTrd(scl_path, target);
    return target;
}

int AttachDiskFile(int drive, const char *path, int interactive) {
    if (drive < 0 || drive >= kDriveCount || !path) return -1;
    if (strlen(path) > 4 && EndsWithNoCase(path, "scl")) {
        const char *target = Scl2Trd(path, drive);
        char text[3 * kImagePathSize];
        if (!target) {
            snprintf(text, sizeof text, "Can't create an image for %s.", path);
            Tell(interactive, MessageBoxErr, text);
            MakeEmpty(drive);
            return -1;
        }
        if (drives.temporaries.dir[0] &&
            strncmp(target, drives.temporaries.dir, strlen(drives.temporaries.dir)) == 0) {
            snprintf(text, sizeof text,
                     "%s is converted into %s, which is removed when the emulator ends unless the disk is written to.",
                     path, target);
            Tell(interactive, MessageBoxInfo, text);
        }
        char copy[kImagePathSize];
        snprintf(copy, sizeof copy, "%s", target);
        return SelectTRDFile(drive, copy, interactive);
    }
    return SelectTRDFile(drive, path, interactive);
}

const char *DiskFileChosen(int drive, const char *path, bool *keep_open) {
    *keep_open = false;
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '/') return "Directory selected !";
    if (n <= 4) return "Unknown file type !";
    if (EndsWithNoCase(path, "trd") || EndsWithNoCase(path, "scl")) {
        AttachDiskFile(drive, path, 1);
        SetTextFieldText(widgets.path_field[drive], drives.discs[drive].image_path);
        return nullptr;
    }
    if (EndsWithNoCase(path, "fdi")) {
        MessageBoxErr(".FDI support not completed yet.");
        *keep_open = true;
        return nullptr;
    }
    return "Unknown file type !";
}

void DiskSetReadOnly(int drive, bool set) {
    DiskDrive &d = drives.discs[drive];
    // An empty drive or a vanished file keeps what it had; so does the toggle.
    if (strcmp(d.image_path, "none") == 0 || !Exists(d.image_path)) {
        SetToggleQuietly(widgets.read_only[drive], d.write_protect);
        return;
    }
    if (set) {
        d.write_protect = 1;
        return;
    }
    int fd = open(d.image_path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        d.write_protect = 0;
        return;
    }
    MessageBoxErr("Write protection.");
    SetToggleQuietly(widgets.read_only[drive], 1);
    d.write_protect = 1;
}

void DiskRefreshFields() {
    for (int d = 0; d < kDriveCount; d++)
        SetTextFieldText(widgets.path_field[d], drives.discs[d].image_path);
}

void DiskEject(int drive) {
    MakeEmpty(drive);
    DiskRefreshFields();
}

void DiskDialogFirstShown() {
    DiskRefreshFields();
    for (int d = 0; d < kDriveCount; d++) {
        char path[kImagePathSize];
        memcpy(path, drives.discs[d].image_path, sizeof path);
        path[kImagePathSize - 1] = 0;
        SelectTRDFile(d, path, 1);
    }
    DiskRefreshFields();
}
