// The WD1793 floppy controller of the Beta Disk interface, at the level
// TR-DOS needs: restore, seek and step, reading one sector or a whole track
// of 256-byte sectors, read address, writing one sector byte by byte into
// the image file, force interrupt, the index pulse and the INTRQ/DRQ lines
// of port 0xFF. Not emulated: read track, write track (formatting), other
// sector sizes, CRC errors, the real timing of the data bytes (a sector's
// bytes are ready as fast as the program reads them, after a 30 ms hold).
// Reads load the whole sector (or track) when the command arrives; every
// written byte goes straight into the image file, which is always current.
// Ways in: InPortTRDOS, OutPortTRDOS, FdcCommand (disk/betadisk.h).
#include "disk/betadisk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_io.h"
#include "core/frame.h"
#include "disk/drives.h"

namespace {

// Status register bits.
constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kIndex = 0x02; // type I; DRQ in type II
constexpr uint8_t kDrq = 0x02;
constexpr uint8_t kTrack0 = 0x04;
constexpr uint8_t kCrcError = 0x08;
constexpr uint8_t kRecordNotFound = 0x10; // also the seek error
constexpr uint8_t kHeadLoaded = 0x20;     // type I; record type / write fault in type II
constexpr uint8_t kWriteFault = 0x20;
constexpr uint8_t kWriteProtect = 0x40;
constexpr uint8_t kNotReady = 0x80;

// Port 0xFF read: the interface's lines.
constexpr uint8_t kIntrq = 0x80;
constexpr uint8_t kDrqLine = 0x40;
// Port 0xFF write: bits 0-1 the drive, bit 4 clear for side 1.
constexpr uint8_t kDriveMask = 0x03;
constexpr uint8_t kSideBit = 0x10;

constexpr int kStepMs = 20;     // a track's head movement
constexpr int kSectorHoldMs = 30; // DRQ held back after a sector read begins
constexpr int kTrackBytes = kSectorSize * kSectorsPerTrack;

struct Fdc {
    uint8_t status;            // the WD1793 status register
    uint8_t track;             // track register (port 0x3F)
    uint8_t sector;            // sector register (port 0x5F)
    uint8_t data;              // data register (port 0x7F)
    uint8_t last_port_ff_out;  // drive (bits 0-1) and side (bit 4) last selected
    uint8_t port_ff_in;        // INTRQ (bit 7), DRQ (bit 6)
    int side;                  // 1 when bit 4 of the selection is 0; taken per command
    uint8_t spin;              // index pulses while set
    uint8_t direction;         // last step: 1 towards higher tracks, 0 towards track 0
    int64_t cmd_done;          // ms before which DRQ reads as 0 at port 0xFF
    uint8_t track_buffer[kTrackBytes]; // what the last read command offers
    uint8_t six_bytes[6];      // the ID field of read address
    const uint8_t *to_read;    // bytes offered through the data register
    int to_read_count, to_read_position;
    int to_write;              // bytes still expected by a write command
    long to_write_offset;      // image offset of the next one
    long pointer;              // image offset of the last sector read
    bool lamp;                 // a port was accessed since the lamp was last cleared
};

Fdc fdc;
int64_t (*clock_now)() = GetCurrentTime;

int64_t Now() { return clock_now(); }

int SelectedDrive() { return fdc.last_port_ff_out & kDriveMask; }
const DiskDrive &Selected() { return Drive(SelectedDrive()); }

long SectorOffset(int sector) {
    return ((long(Selected().head_track) * 2 + fdc.side) * kSectorsPerTrack + sector - 1) * kSectorSize;
}

// Nothing more offered or expected: a new command replaces an old one.
void EndTransfers() {
    fdc.to_read = nullptr;
    fdc.to_read_count = fdc.to_read_position = 0;
    fdc.to_write = 0;
}

void Offer(const uint8_t *bytes, int count) {
    fdc.to_read = bytes;
    fdc.to_read_count = count;
    fdc.to_read_position = 0;
}

// The command ends with an error in the status: INTRQ, nothing offered.
void Fail(uint8_t status) {
    fdc.status = status;
    fdc.port_ff_in = kIntrq;
    EndTransfers();
}

// The type I status: bits 1 (index) and 5 (head loaded) kept.
void SetFlagsSeeks() {
    const DiskDrive &d = Selected();
    fdc.status &= ~(kBusy | kTrack0 | kCrcError | kRecordNotFound | kWriteProtect | kNotReady);
    if (d.head_track == 0) fdc.status |= kTrack0;
    if (d.write_protect & 1) fdc.status |= kWriteProtect;
    if (NoDiskInDrive()) fdc.status |= kNotReady;
}

// Moves the head to target; the command completes after 20 ms a track.
void SeekDelay(uint8_t target) {
    const DiskDrive &d = Selected();
    if (target > d.head_track) fdc.direction = 1;
    else if (target < d.head_track) fdc.direction = 0;
    int tracks = target > d.head_track ? target - d.head_track : d.head_track - target;
    fdc.cmd_done = Now() + int64_t(kStepMs) * tracks;
    fdc.port_ff_in = kIntrq;
    SetHeadTrack(SelectedDrive(), target);
    fdc.track = target;
}

// One step in the last direction; the track register follows the head
// whatever the command's update bit says.
void Step() {
    const DiskDrive &d = Selected();
    SetHeadTrack(SelectedDrive(), uint8_t(fdc.direction ? d.head_track + 1 : d.head_track - 1));
    fdc.cmd_done = Now();
    fdc.port_ff_in = kIntrq;
    fdc.track = d.head_track;
    SetFlagsSeeks();
    fdc.status |= kHeadLoaded;
    fdc.spin = 1;
}

// The checks a sector command shares; false when it already failed.
bool SectorCommandMayGo(bool writing) {
    if (NoDiskInDrive()) {
        Fail(kNotReady | kRecordNotFound);
        if (writing) printf("net diska\n");
        else printf("No disk in drive %c\n", 'A' + SelectedDrive());
        return false;
    }
    if (fdc.sector == 0 || fdc.sector > kSectorsPerTrack) {
        fdc.status |= kRecordNotFound;
        fdc.port_ff_in = kIntrq;
        EndTransfers();
        printf("((vg_reg_sec==0)||(vg_reg_sec>16))\n");
        return false;
    }
    return true;
}

// Reads count bytes at offset of an open image; false on a short read.
bool ReadAt(FILE *f, long offset, uint8_t *into, size_t count) {
    return fseek(f, offset, SEEK_SET) == 0 && fread(into, 1, count, f) == count;
}

void ReadSector(uint8_t command) {
    fdc.status = kNotReady | kBusy; // as the interface shows a sector command under way
    fdc.port_ff_in = kDrqLine;
    fdc.spin = 0;
    EndTransfers();
    if (!SectorCommandMayGo(false)) return;
    const char *path = Selected().image_path;
    FILE *f = OpenRegularFile(path, nullptr);
    if (!f) {
        printf("vg_port1F_outTRD : Can't open file %s vg_last_portFF_out=%x !!!\n", path, fdc.last_port_ff_out);
        Fail(kNotReady | kRecordNotFound);
        return;
    }
    fdc.pointer = SectorOffset(fdc.sector);
    if (fseek(f, fdc.pointer, SEEK_SET) != 0) {
        printf("vg_port1F_outTRD : seek failed !!! poiner = %ld.\n", fdc.pointer);
        fdc.status |= kRecordNotFound;
        fdc.port_ff_in = kIntrq;
        fclose(f);
        return;
    }
    if (!(command & 0x10)) {
        if (fread(fdc.track_buffer, 1, kSectorSize, f) != size_t(kSectorSize)) {
            fdc.status |= kRecordNotFound;
            fdc.port_ff_in = kIntrq;
            printf("read(trdFIL, track, 256)!=256\n");
        } else {
            Offer(fdc.track_buffer, kSectorSize);
            fdc.cmd_done = Now() + kSectorHoldMs;
        }
        fclose(f);
        return;
    }
    // The whole track in rotation order from the requested sector on.
    printf("Multisectronaya:read vg_reg_sec=%d !\n", fdc.sector);
    long track_start = SectorOffset(1);
    bool whole = true;
    for (int i = 0; i < kSectorsPerTrack; i++) {
        int s = (fdc.sector - 1 + i) % kSectorsPerTrack; // 0-based sector number
        if (!ReadAt(f, track_start + long(s) * kSectorSize, fdc.track_buffer + i * kSectorSize, kSectorSize))
            whole = false;
    }
    fclose(f);
    if (!whole) { // a track past the end of a short image: its sectors are not there
        fdc.status |= kRecordNotFound;
        fdc.port_ff_in = kIntrq;
        printf("read(trdFIL, track, 256)!=256\n");
        return;
    }
    Offer(fdc.track_buffer, kTrackBytes);
}

void ReadAddress() {
    const DiskDrive &d = Selected();
    fdc.status = kNotReady | kBusy;
    fdc.port_ff_in = kDrqLine;
    const uint8_t id[6] = {d.head_track, 0, fdc.sector, 1, 0, 0}; // track, side, sector, 256 bytes, CRC
    memcpy(fdc.six_bytes, id, sizeof id);
    Offer(fdc.six_bytes, sizeof fdc.six_bytes);
    fdc.cmd_done = Now() + kSectorHoldMs;
    fdc.spin = 0;
}

void WriteSector() {
    fdc.status = kNotReady | kBusy;
    fdc.port_ff_in = kDrqLine;
    fdc.spin = 0;
    EndTransfers();
    if (Selected().write_protect) {
        Fail(kWriteProtect | kHeadLoaded);
        return;
    }
    if (!SectorCommandMayGo(true)) return;
    long offset = SectorOffset(fdc.sector);
    // A sector the image does not hold is not there to be written: the
    // file never grows past what was attached.
    struct stat st;
    if (stat(Selected().image_path, &st) == 0 && S_ISREG(st.st_mode) && offset + kSectorSize > st.st_size) {
        fdc.status |= kRecordNotFound;
        fdc.port_ff_in = kIntrq;
        return;
    }
    fdc.to_write_offset = offset;
    fdc.to_write = kSectorSize;
}

// One byte of a write command, straight into the image.
void Write(uint8_t value) {
    const char *path = Selected().image_path;
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return; // dropped; the command keeps waiting
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    if (lseek(fd, fdc.to_write_offset, SEEK_SET) < 0) {
        close(fd);
        fdc.to_write = 0;
        printf("vg_port1F_outTRD : seek failed !!! poiner = %ld.\n", fdc.to_write_offset);
        return;
    }
    ssize_t n = write(fd, &value, 1);
    int closed = close(fd);
    if (n != 1 || closed != 0) {
        // The file system refused it (full, gone): the program is told.
        printf("vg_write : writing %s at %ld failed: %s\n", path, fdc.to_write_offset,
               strerror(n < 0 ? errno : closed != 0 ? errno : EIO));
        Fail(kWriteFault);
        return;
    }
    NoteDriveWritten(SelectedDrive());
    fdc.to_write--;
    fdc.to_write_offset++;
    if (fdc.to_write == 0) {
        fdc.port_ff_in = kIntrq;
        fdc.status = 0;
    } else {
        fdc.port_ff_in = kDrqLine;
    }
}

// One byte of a read command through the data register.
uint8_t ReadData() {
    if (fdc.to_read_position >= fdc.to_read_count) return fdc.data;
    fdc.data = fdc.to_read[fdc.to_read_position];
    if (fdc.to_read_position != 0 && fdc.to_read_position % kSectorSize == 0) fdc.sector++;
    if (fdc.sector > kSectorsPerTrack) fdc.sector = 1;
    fdc.to_read_position++;
    if (fdc.to_read_position == fdc.to_read_count) {
        fdc.port_ff_in = kIntrq;
        fdc.status = 0;
    } else {
        fdc.port_ff_in = kDrqLine;
        fdc.status |= kBusy | kDrq;
    }
    return fdc.data;
}

// Five 21-ms pulses a second while the disk turns (300 revolutions a minute).
void UpdateIndex() {
    int64_t ms = Now() % 1000;
    if (ms < 0) ms += 1000;
    if (!NoDiskInDrive() && ms % 200 <= 20) fdc.status |= kIndex;
    else fdc.status &= ~kIndex;
}

} // namespace

int NoDiskInDrive() { return strcmp(Selected().image_path, "none") == 0 ? 1 : 0; }

bool DiskLampLit() { return fdc.lamp; }
void ClearDiskLamp() { fdc.lamp = false; }

void FdcSetClock(int64_t (*now)()) { clock_now = now ? now : GetCurrentTime; }

void FdcReset() { fdc = Fdc{}; }

void FdcCommand(uint8_t command) {
    fdc.side = (fdc.last_port_ff_out & kSideBit) ? 0 : 1;
    const DiskDrive &d = Selected();
    if ((command & 0xF0) == 0xD0) { // force interrupt
        fdc.port_ff_in = kIntrq;
        EndTransfers();
        SetFlagsSeeks();
    } else if (command < 0x10) { // restore
        if (d.head_track != 0) fdc.direction = 0;
        fdc.cmd_done = Now() + int64_t(kStepMs) * d.head_track;
        fdc.port_ff_in = kIntrq;
        SetHeadTrack(SelectedDrive(), 0);
        fdc.track = 0;
        EndTransfers();
        SetFlagsSeeks();
        fdc.status &= ~kHeadLoaded;
        if (command & 0x08) fdc.spin = 1;
    } else if (command < 0x20) { // seek to the data register
        SeekDelay(fdc.data);
        EndTransfers();
        SetFlagsSeeks();
        fdc.status &= ~kHeadLoaded;
        if (command & 0x08) fdc.spin = 1;
    } else if (command >= 0x40 && command < 0x80) { // step in, step out
        fdc.direction = command < 0x60 ? 1 : 0;
        EndTransfers();
        Step();
    } else if (command < 0x40) { // step
        EndTransfers();
        Step();
    } else if (command < 0xA0) {
        ReadSector(command);
    } else if (command == 0xC0 || command == 0xC4) {
        EndTransfers();
        ReadAddress();
    } else if (command < 0xC0) {
        WriteSector();
    } else {
        printf("vg_port1F_outTRD : unknown command 0x%x\n", command);
    }
}

void OutPortTRDOS(uint8_t port, uint8_t value) {
    fdc.lamp = true;
    switch (port) {
    case 0x1F: FdcCommand(value); break;
    case 0x3F: fdc.track = value; break;
    case 0x5F: fdc.sector = value; break;
    case 0x7F:
        fdc.data = value;
        if (fdc.to_write > 0) Write(value);
        break;
    case 0xFF: fdc.last_port_ff_out = value; break;
    default: printf("OutPortTRDOS : port=%x value:%d\n", port, value); break;
    }
}

uint8_t InPortTRDOS(uint8_t port) {
    fdc.lamp = true;
    if (fdc.spin) UpdateIndex();
    switch (port) {
    case 0x1F: return NoDiskInDrive() ? kNotReady : fdc.status;
    case 0x3F: return fdc.track;
    case 0x5F: return fdc.sector;
    case 0x7F: return ReadData();
    case 0xFF: return Now() < fdc.cmd_done ? uint8_t(fdc.port_ff_in & ~kDrqLine) : fdc.port_ff_in;
    default: printf("InPortTRDOS : port=%x\n", port); return 255;
    }
}
