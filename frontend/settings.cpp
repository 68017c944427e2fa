// The settings dialog's actions on the machine (see settings.h). They
// change the running process only: the configuration file is left alone.
#include "frontend/settings.h"

#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/memory.h"
#include "core/msgbox.h"
#include "core/ports.h"
#include "core/ui.h"
#include "frontend/config.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "tape/tape.h"

namespace {

// The models of the "Reset mode" box, by client data.
const char *const kModels[] = {"48", "128", "Pentagon", "Scorpion"};
// The rates of the "Sampling rate" box, by client data - 1.
const int kRates[] = {44100, 22050, 11025};

} // namespace

int SettingsChangeModel(int index) {
    if (index < 0 || index > 3) return -1;
    char old_mode[kModelNameSize];
    memcpy(old_mode, ModelName(), kModelNameSize);
    clear_timer();
    SetModelName(kModels[index]);
    int result = Reset();
    if (result != 0) {
        // The images are read before anything is changed: the old machine
        // runs on, and its toggle shows set again.
        SetModelName(old_mode);
        Set_z80times_per_line(z80_spd_new);
        MessageBoxErr("Can't load ROM Image.");
    } else if (XlibDrawing() == 1) {
        reDrawAllScreen();
    }
    init_timer();
    return result;
}

void SyncSoundPage() {
    if (SoundOn())
        EnableWidget(ss_slider);
    else
        DisableWidget(ss_slider);
    SetToggleQuietly(four1_ena, SoundOn());
    SetToggleQuietly(four1, !SoundOn());
}

void SettingsSoundEnable(int on) {
    if (!on) {
        if (SoundOn()) SoundcardClose();
        SetSoundOn(false);
    } else if (!SoundOn()) {
        if (SoundcardInit(DirectTapeOn()) != 0) {
            MessageBoxErr("Sound card initialization failed. No sound.");
            SetSoundOn(false);
        } else {
            SetSoundOn(true);
        }
    }
    SyncSoundPage();
}

void SettingsSoundFrequency(int choice) {
    if (choice < 1 || choice > 3) return;
    const bool was_on = SoundOn();
    if (was_on) SoundcardClose();
    SetSoundFrequency(kRates[choice - 1]);
    if (was_on && SoundcardInit(DirectTapeOn()) != 0) {
        MessageBoxErr("SoundcardInit() failed. No sound.");
        SetSoundOn(false);
    }
    SyncSoundPage();
}

void SettingsStereoMode(int choice) {
    if (choice >= 1 && choice <= 3) SetStereoMode(choice - 1);
    SyncSoundPage();
}

void SettingsBeeperVolume(int volume) { SetBeeperVolume(volume < 0 ? 0 : volume > 15 ? 15 : volume); }

void SettingsJoystick(int type) {
    if (type >= 0 && type <= 2) SetJoystickType(type);
}

void SettingsKempstonMouse(int on) { SetKempstonMouse(on ? 1 : 0); }
