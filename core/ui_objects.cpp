// The user-interface objects the core names; the front end fills in native.
#include "core/ui.h"

UiObject p_48{"p_48", nullptr}, p_128{"p_128", nullptr}, emu_go{"emu_go", nullptr},
    emu_pause{"emu_pause", nullptr};
UiObject show_mode{"show_mode", nullptr}, emu_go_pause_b{"emu_go_pause_b", nullptr},
    drawing_a{"drawing_a", nullptr}, show_tape{"show_tape", nullptr}, show_trd{"show_trd", nullptr},
    tape_status{"tape_status", nullptr};
UiObject two_48{"two_48", nullptr}, two_128{"two_128", nullptr}, two_Pentagon{"two_Pentagon", nullptr},
    two_Scorpion{"two_Scorpion", nullptr};
UiObject scale{"scale", nullptr}, scale1{"scale1", nullptr}, scale2{"scale2", nullptr};
UiObject four1_ena{"four1_ena", nullptr}, four1{"four1", nullptr}, ww1{"ww1", nullptr}, two1{"two1", nullptr},
    three1{"three1", nullptr}, ss_dev{"ss_dev", nullptr}, tape_dev{"tape_dev", nullptr},
    ss_slider{"ss_slider", nullptr};
UiObject tape_lb{"tape_lb", nullptr}, tape_play{"tape_play", nullptr}, tape_pause{"tape_pause", nullptr},
    tape_stop{"tape_stop", nullptr}, tape_delete{"tape_delete", nullptr}, tape_view{"tape_view", nullptr},
    tape_q{"tape_q", nullptr};
