// What the settings dialog's controls do to the running machine, without
// widgets: the model switch, the sound switches and the sound page's
// state, the joystick and mouse choices. The Motif dialog
// (settings_motif.cpp) calls these from its callbacks; tests call them
// directly. Nothing here writes the configuration file.
#pragma once

// Client data 0-3: Mode = "48", "128", "Pentagon", "Scorpion" and the
// machine reset as that model. When the model's ROM images cannot be read
// the machine stays as it was (model, memory, toggles), the error box
// says "Can't load ROM Image." and the result is -1.
int SettingsChangeModel(int index);
// "Enabled" (1) opens the sound device when sound is off, "Disabled" (0)
// closes it when on; a failed open shows "Sound card initialization
// failed. No sound." and leaves sound off. Then SyncSoundPage.
void SettingsSoundEnable(int on);
// Client data 1-3: 44100, 22050, 11025 Hz; a running device is reopened at
// the new rate ("SoundcardInit() failed. No sound." and sound off when that
// fails). Then SyncSoundPage.
void SettingsSoundFrequency(int choice);
// Client data 1-3: ACB, ABC, mono. Then SyncSoundPage.
void SettingsStereoMode(int choice);
// The beeper volume 0-15, heard from the next beeper change.
void SettingsBeeperVolume(int volume);
// The sound page in line with `sound`: the beeper volume scale sensitive
// only while sound is on, "Enabled" or "Disabled" shown set (quietly).
void SyncSoundPage();
// joy_type 0-2 (Kempston, Sinclair, cursor), kempston_mouse 1/0.
void SettingsJoystick(int type);
void SettingsKempstonMouse(int on);
