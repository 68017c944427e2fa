// The four drives A-D of the Beta Disk interface: which TRD image each
// holds, whether it is write-protected and where its head stands; attaching
// images (a blank one is made for a name that does not exist), converting
// SCL archives into TRD images, and the logic of the "Disk image selection"
// dialog that the Motif side (frontend/disk_motif.cpp) wires to widgets.
// Not here: formatting (the controller has no write track), FDI images.
// Ways in: SelectTRDFile, AttachDiskFile, Scl2Trd, ConvertSclToTrd, the
// Disk* dialog actions, Drive (the records), RemoveTemporaryImages (exit),
// DrivesReset (tests).
#pragma once
#include <cstdint>

#include "core/ui.h"

constexpr int kDriveCount = 4;
constexpr int kImagePathSize = 256;           // 255 characters and the NUL
constexpr long kTrdImageSize = 655360;        // 80 cylinders, 2 sides, 16 sectors of 256 bytes
constexpr int kSectorSize = 256;
constexpr int kSectorsPerTrack = 16;

struct DiskDrive {
    char image_path[kImagePathSize]; // the TRD image; "none" = no disk
    uint8_t head_track;              // cylinder under the head
    uint8_t write_protect;           // 1 = protected
};
// The record of drive 0-3.
const DiskDrive &Drive(int drive);
// The head moved to track (the controller; tests place it).
void SetHeadTrack(int drive, uint8_t track);
// Protection set as given, the image not looked at (the runner's protected
// drives, tests); the dialog's toggle goes through DiskSetReadOnly.
void SetWriteProtect(int drive, int on);

// The dialog's widgets the core updates: the four path fields and the four
// "Read only" toggles (null natives until the dialog exists).
UiObject &DiskPathField(int drive);
UiObject &DiskReadOnlyToggle(int drive);

// Attaches path to drive 0-3 ("none" empties it). Interactive: messages in
// boxes and the drive's toggle follows the protection; otherwise messages
// on standard output. 0, or -1 when the drive ended up empty.
int SelectTRDFile(int drive, const char *path, int interactive);
// Attaches a file as the dialog and the runner do: a .scl is converted
// first (into fallback_dir's image when it cannot sit beside the SCL),
// anything else is attached as a TRD image. 0 or -1.
int AttachDiskFile(int drive, const char *path, int interactive);
// Converts an SCL archive for drive 0-3; returns the path of the image made
// (static storage), or null when no image could be written at all.
const char *Scl2Trd(const char *scl_path, int drive);
// The conversion itself into image_path; 0 when the whole archive went in.
int ConvertSclToTrd(const char *scl_path, const char *image_path);

// The dialog's actions. A file chosen in drive's file dialog: returns the
// warning to show with the dialog left open (MessageBoxEx), or null when the
// dialog may close; *keep_open is set when the dialog must stay open after
// an error box of its own.
const char *DiskFileChosen(int drive, const char *path, bool *keep_open);
void DiskSetReadOnly(int drive, bool set);
void DiskEject(int drive);
// The path fields from the drive records.
void DiskRefreshFields();
// First opening of the dialog: fields filled and every drive re-checked.
void DiskDialogFirstShown();

// The fallback images of SCL conversions live in a private directory made
// on first use; the exit handler removes the ones never written to and
// says where the others are kept.
const char *TemporaryImagePath(int drive);
void RemoveTemporaryImages();
// Whether the controller wrote into a drive's image (for the exit note).
void NoteDriveWritten(int drive);

// Every drive empty, writable, head at 0; no temporary directory.
void DrivesReset();
