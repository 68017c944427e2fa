// Keys, pointer and focus on the emulated screen: X key events go through
// the key map (core/keyboard.h), whose function-key commands are carried
// out here; the pointer over the drawing area is the Kempston mouse.
// Auto-repeat is off while the pointer is over the screen, so a held key
// is one press and one release.
// Ways in: key_pressed, gotfocus, lostfocus, change_focus, track_pointer.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <cstdio>

#include "core/frame.h"
#include "core/keyboard.h"
#include "core/memory.h"
#include "core/ports.h"
#include "display/leds_x11.h"
#include "display/fullscreen_x11.h"
#include "frontend/config.h"
#include "frontend/mainwindow_motif.h"
#include "core/msgbox.h"
#include "snapshot/snapshot.h"

XEvent last_key_event; // the last event that reached the key callback

namespace {

void Perform(KeyAction action) {
    switch (action) {
    case KeyAction::Pause: emu_go_pause_h(); break;
    case KeyAction::Quit: MessageBoxOkCan(exit_by_f10, nullptr, "Really Quit ?"); break;
    case KeyAction::Dump:
        PrintSpInfo();
        fflush(stdout); // asked for now, not at the next full buffer
        break;
    case KeyAction::Reset: reset_h(); break;
    // The quick snapshot: no dialog, no question, no preparation of the machine.
    case KeyAction::QuickSave: SaveZ80(CurrentConfig().quick_snapshot_name); break;
    case KeyAction::QuickLoad: Loadz80(CurrentConfig().quick_snapshot_name); break;
    case KeyAction::Leds: ShowHideLeds(); break;
    case KeyAction::Windowed: BackToWindowedMode(); break;
    case KeyAction::Nothing: break;
    }
}

// Motif's button numbers to the mouse's bits: 1 -> bit 0, 2 -> bit 1, 3 -> bit 2.
int ButtonBits(unsigned state) {
    return ((state & Button1Mask) ? 1 : 0) | ((state & Button2Mask) ? 2 : 0) |
           ((state & Button3Mask) ? 4 : 0);
}

} // namespace

void key_pressed(Widget, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
    if (!cbs || !cbs->event) return;
    last_key_event = *cbs->event;
    if (last_key_event.type != KeyPress && last_key_event.type != KeyRelease) return;
    KeySym sym = XLookupKeysym(&last_key_event.xkey, 0);
    Perform(KeyEvent(unsigned(sym), last_key_event.type == KeyPress));
}

void gotfocus(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == EnterNotify && event->xcrossing.detail != NotifyInferior) XAutoRepeatOff(display);
}

void lostfocus(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == LeaveNotify && event->xcrossing.detail != NotifyInferior) XAutoRepeatOn(display);
}

void change_focus(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == FocusIn && AsWidget(drawing_a))
        XmProcessTraversal(AsWidget(drawing_a), XmTRAVERSE_CURRENT);
}

// The pointer as the Kempston mouse reads it: window pixels and buttons,
// taken from the events so that no frame waits for a round trip.
void track_pointer(Widget, XtPointer, XEvent *event, Boolean *) {
    switch (event->type) {
    case EnterNotify:
        mouse_x = event->xcrossing.x;
        mouse_y = event->xcrossing.y;
        mouse_buttons = ButtonBits(event->xcrossing.state);
        break;
    case MotionNotify:
        mouse_x = event->xmotion.x;
        mouse_y = event->xmotion.y;
        mouse_buttons = ButtonBits(event->xmotion.state);
        break;
    case ButtonPress:
    case ButtonRelease: {
        mouse_x = event->xbutton.x;
        mouse_y = event->xbutton.y;
        // The state is the one before this event: add or take away its button.
        int bits = ButtonBits(event->xbutton.state);
        int bit = event->xbutton.button == Button1   ? 1
                  : event->xbutton.button == Button2 ? 2
                  : event->xbutton.button == Button3 ? 4
                                                     : 0;
        mouse_buttons = event->type == ButtonPress ? (bits | bit) : (bits & ~bit);
        break;
    }
    }
}
